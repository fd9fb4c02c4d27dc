#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>

#include <chrono>
#include <functional>
#include <optional>

class QTimer;
class QWindow;

// Keeps a prompt on the part of the window it was asked over that it was given room on:
// placed from where that window is now, and again as either moves or changes size (the
// panel settles to its content's height a moment after showing, and a window manager
// frames the prompt, whose frame is known only then). Asked again only when the place
// changes, so a window manager that puts the prompt elsewhere is not argued with.
//
// It belongs to the prompt and goes with it, and so does everything it follows.
class PromptPlacement : public QObject
{
    Q_OBJECT

public:
    // The part of `over`, in the same coordinates as its geometry, the prompt may cover;
    // read at every placing. Empty: anywhere on it.
    using Room = std::function<QRect(const QWindow &over)>;

    PromptPlacement(QWindow &prompt, QWindow &over, Room room);

    void place();

private:
    QWindow &m_prompt;
    QPointer<QWindow> m_over;
    Room m_room;
    std::optional<QPoint> m_asked;
};

// Tells once a window is on screen: the first expose after it was shown, or its hiding or
// going, or `limit` passing, whichever comes first (a desktop may keep a window off screen
// for as long as it likes). A window is placed, and given others that belong to it, by the
// desktop only once it is there.
class ExposureWatch : public QObject
{
    Q_OBJECT

public:
    ExposureWatch(QWindow &window, std::chrono::milliseconds limit);

Q_SIGNALS:
    void settled();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void settle();

    QPointer<QWindow> m_window;
    QTimer *m_limit;
    bool m_settled = false;
};
