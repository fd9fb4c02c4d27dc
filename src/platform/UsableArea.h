#pragma once

#include <QHash>
#include <QObject>
#include <QRect>

#include <memory>

class QScreen;

// The part of each screen that windows may use, clear of the desktop's bars. Qt knows it
// from the window manager on X11; natively on Wayland no protocol tells a client, and Qt
// takes the whole screen. There KDE Plasma's shell tells it over the session bus: the
// screen less its panels. What the shell told stands until it is asked again.
class UsableArea : public QObject
{
    Q_OBJECT

public:
    // One that asks the shell on the session bus.
    explicit UsableArea(QObject *parent = nullptr);
    // The desktop's: one that asks only where the app draws into a desktop (not offscreen).
    [[nodiscard]] static std::unique_ptr<UsableArea> forDesktop();

    // `screen`'s usable area: Qt's available geometry, or, where that is the whole screen,
    // the part of it the desktop's shell last told.
    [[nodiscard]] QRect of(QScreen *screen) const;
    // Asks the shell again about each screen whose usable area Qt does not know; the
    // answers come later (changed()). Never starts a shell that is not running.
    void refresh();

Q_SIGNALS:
    // A screen's usable area is now other than it was.
    void changed();

private:
    bool m_asksShell = true;
    // What the shell told, by the screen's name.
    QHash<QString, QRect> m_told;
};
