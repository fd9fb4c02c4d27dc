#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QQuickItem>
#include <QRect>
#include <QSize>
#include <QtQml/qqmlregistration.h>

// Where a tooltip goes: by the control it names, whole within the room it has, and over
// none of the window's other controls where there is room for that, since the pointer is
// likely to go to one of them next. Tried in turn: inside the control along its lower edge
// (only where the tip fits there), below, above, to the right and to the left; the first
// place that covers no other control wins, else the one that covers the least of them.
//
// Every place is worked out in the coordinates of the control's window, the one frame
// every desktop shares with the app: a Wayland compositor places a tip's window relative
// to its parent window and tells the app nowhere else where that window lies.
class ToolTipPlacement : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Whether a tip that goes to another place has to be shown afresh there: where its
    // window is placed once, when it is mapped, and stays put whatever it asks later.
    Q_PROPERTY(bool movesOnlyWhenShownAfresh READ movesOnlyWhenShownAfresh CONSTANT)

public:
    using QObject::QObject;

    [[nodiscard]] bool movesOnlyWhenShownAfresh() const;

    // The tip's top left corner, in the coordinates of the window `control` is in, for a
    // tip of this size naming `control`.
    Q_INVOKABLE [[nodiscard]] QPoint place(QQuickItem *control, qreal tipWidth, qreal tipHeight) const;

    // Whether the tip may sit on its control. Only where its window lets the pointer
    // through: one that takes the pointer from the control ends the hover that shows it.
    enum class OnControl { allowed, refused };

    // What the desktop tells of where the control's window lies.
    enum class Room {
        // The window's place on the screen (X): the tip keeps to the screen's usable area.
        screen,
        // Nothing (native Wayland): the tip keeps to the window itself, the one area known
        // to be on the screen, and so is never slid onto its control by the compositor.
        window,
    };

    // The same, with what the desktop tells and allows given.
    [[nodiscard]] static QPoint place(QQuickItem *control, QSize tip, Room room, OnControl onControl);

    // The choice itself, over rectangles in one frame: `others` are the controls the tip
    // should leave uncovered, `room` the area it must stay within.
    [[nodiscard]] static QPoint choose(const QRect &control, const QSize &tip, const QRect &room,
                                       const QList<QRect> &others, OnControl onControl = OnControl::allowed);

    // The other controls of the control's window the pointer can go to, as they show in
    // the window (cut by the views that clip them, in the window's coordinates); none that
    // holds the control itself, such as the card or list it sits in.
    [[nodiscard]] static QList<QRect> otherControls(QQuickItem *control);
};
