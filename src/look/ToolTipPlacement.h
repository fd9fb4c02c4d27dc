#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QQuickItem>
#include <QRect>
#include <QSize>
#include <QtQml/qqmlregistration.h>

// Where a tooltip goes: whole on the screen, by the control it names, and over none of
// the window's other controls where there is room for that, since the pointer is likely
// to go to one of them next. Tried in turn: inside the control along its lower edge
// (only where the tip fits there), below, above, to the right and to the left; the first
// place that covers no other control wins, else the one that covers the least of them.
class ToolTipPlacement : public QObject
{
    Q_OBJECT
    QML_ELEMENT

public:
    using QObject::QObject;

    // The tip's top left corner, in screen coordinates, for a tip of this size naming
    // `control`.
    Q_INVOKABLE [[nodiscard]] QPoint place(QQuickItem *control, qreal tipWidth, qreal tipHeight) const;

    // Whether the tip may sit on its control. Only where its window lets the pointer
    // through: one that takes the pointer from the control ends the hover that shows it.
    enum class OnControl { allowed, refused };

    // The choice itself, over rectangles in screen coordinates: `others` are the controls
    // the tip should leave uncovered, `screen` the room it must stay within.
    [[nodiscard]] static QPoint choose(const QRect &control, const QSize &tip, const QRect &screen,
                                       const QList<QRect> &others, OnControl onControl = OnControl::allowed);

    // The other controls of the control's window the pointer can go to, as they show on
    // screen (cut by the views that clip them); none that holds the control itself, such
    // as the card or list it sits in.
    [[nodiscard]] static QList<QRect> otherControls(QQuickItem *control);
};
