#pragma once

#include "app/StatusItemLook.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>

class QPainter;

// Draws a status-item look: at its own width in a menu-bar strip, or squeezed into
// a square tray icon, where a title that cannot be read at that size is left to the
// tooltip.
namespace StatusItemPainter {

inline constexpr qreal barHeight = 24;

// The item's size in the strip: the look's fixed length, else as wide as its content.
[[nodiscard]] QSizeF itemSize(const StatusItemLook &look);

// highlighted: the panel is open (a soft backdrop, where the look has none of its own).
void paint(QPainter &painter, const QRectF &bounds, const StatusItemLook &look, bool highlighted);

// A square icon of side pixels for a system tray. Without a background of its own the
// white content gets a dark outline, so it reads on light and dark trays alike.
[[nodiscard]] QImage trayImage(const StatusItemLook &look, int side);
// The same icon without the outline.
[[nodiscard]] QImage trayContent(const StatusItemLook &look, int side);

} // namespace StatusItemPainter
