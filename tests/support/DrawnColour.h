#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QQuickItem>
#include <QQuickWindow>

// The colour a window draws at a point of one of its items (item coordinates), read from
// a grab of the whole window as a user sees it.
inline QColor drawnColour(const QQuickItem *item, const QPointF &point)
{
    QQuickWindow *window = item ? item->window() : nullptr;
    if (!window)
        return {};
    const QImage picture = window->grabWindow();
    const QPointF scenePoint = item->mapToScene(point) * window->effectiveDevicePixelRatio();
    const QPoint pixel = scenePoint.toPoint();
    if (!picture.rect().contains(pixel))
        return {};
    return picture.pixelColor(pixel);
}

// A ground of the dark scheme: far nearer black than the light default's white or grey.
inline bool isDarkGround(const QColor &colour)
{
    return colour.isValid() && colour.lightness() < 90;
}
