#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// A still picture of an item as it was last drawn, for a screen that fades out while
// the next one comes in: the screen itself is gone by then. Main thread.
class ScreenSnapshot : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit ScreenSnapshot(QQuickItem *parent = nullptr);

    // Takes `item`'s area of its window as it is drawn now. False, with no picture, when
    // the window is not on screen or the item has no area.
    Q_INVOKABLE bool capture(QQuickItem *item);
    Q_INVOKABLE void clear();

    void paint(QPainter *painter) override;

private:
    QImage m_image;
};
