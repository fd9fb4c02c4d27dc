#pragma once

#include <QHash>
#include <QObject>
#include <QRect>
#include <QSet>
#include <QSize>

#include <chrono>
#include <memory>

class QScreen;

// The part of each screen that windows may use, clear of the desktop's bars. Qt knows it
// from the window manager on X11; natively on Wayland no protocol tells a client, and Qt
// takes the whole screen. There KDE Plasma's shell tells it over the session bus: the
// screen less its panels. What the shell told stands until it answers again.
class UsableArea : public QObject
{
    Q_OBJECT

public:
    // One that asks the shell on the session bus, waiting as long as the other calls to
    // Plasma's services do (PlasmaBus::answerLimit).
    explicit UsableArea(QObject *parent = nullptr);
    // One that waits `answerLimit` for each answer.
    explicit UsableArea(std::chrono::milliseconds answerLimit, QObject *parent = nullptr);
    // The desktop's: one that asks only where the app draws into a desktop (not offscreen).
    [[nodiscard]] static std::unique_ptr<UsableArea> forDesktop();

    // `screen`'s usable area: Qt's available geometry, or, where that is the whole screen,
    // the part of it the desktop's shell last told, unless that part is too small to hold
    // `held` (what is to be placed in it), when Qt's stands as where no shell tells.
    [[nodiscard]] QRect of(QScreen *screen, const QSize &held = {}) const;
    // Asks the shell again about each screen whose usable area Qt does not know and that
    // it is not being asked about already; the answers come later (changed()). Never
    // starts a shell that is not running.
    void refresh();

Q_SIGNALS:
    // A screen's usable area is now other than it was.
    void changed();

private:
    bool m_asksShell = true;
    std::chrono::milliseconds m_answerLimit;
    // What the shell told, by the screen's name.
    QHash<QString, QRect> m_told;
    // The screens the shell is being asked about: one question at a time for each, so a
    // shell slow to answer is not sent another with every opening.
    QSet<QString> m_asking;
};
