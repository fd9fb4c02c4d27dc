/*
 * Grabs the window an item sits in, crops the grab to the item's scene rectangle in device pixels,
 * keeps that crop and paints it at the item's logical size.
 */
#include "codes/views/ScreenSnapshot.h"

#include <QPainter>
#include <QQuickWindow>

ScreenSnapshot::ScreenSnapshot(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{}

bool ScreenSnapshot::capture(QQuickItem *item)
{
    // The old picture goes first, so every false return leaves none.
    clear();
    QQuickWindow *window = item ? item->window() : nullptr;
    if (!window || !window->isExposed() || item->width() <= 0 || item->height() <= 0)
        return false;
    // The window as it is drawn now, before the screen goes; the grab renders at once.
    const QImage shot = window->grabWindow();
    if (shot.isNull())
        return false;
    const QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const qreal ratio = shot.devicePixelRatio();
    // An item at scene (10, 20) sized 50 by 30 on a ratio-2 window crops pixels (20, 40, 100, 60);
    // fractions round outward, then the crop is cut to the shot.
    const QRect pixels = QRectF(area.topLeft() * ratio, area.size() * ratio).toAlignedRect().intersected(shot.rect());
    if (pixels.isEmpty())
        return false;
    m_image = shot.copy(pixels);
    m_image.setDevicePixelRatio(ratio);
    // Logical size, so paint draws the crop back at the item's size, not its pixel count.
    setImplicitSize(area.width(), area.height());
    update();
    return true;
}

void ScreenSnapshot::clear()
{
    if (m_image.isNull())
        return;
    m_image = QImage();
    update();
}

void ScreenSnapshot::paint(QPainter *painter)
{
    if (m_image.isNull())
        return;
    painter->drawImage(QRectF(0, 0, implicitWidth(), implicitHeight()), m_image);
}
