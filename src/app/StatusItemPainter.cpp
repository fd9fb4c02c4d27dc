/*
 * Draws a status-item look in two ways. itemSize and paint share the title font and padding to
 * size and draw the look in a strip of barHeight. trayContent squeezes the same look into a square
 * image, and trayImage adds the dark ring when there is no background. Symbols are rendered from
 * their template resources at the device pixel ratio.
 */
#include "app/StatusItemPainter.h"

#include "look/SymbolIcons.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

const QColor kContentColour = Qt::white;
// Around the white content of a tray icon without a background of its own, so the icon
// reads on a light tray as well as a dark one (a tray seldom says its colour).
const QColor kTrayOutlineColour(0, 0, 0, 200);
// The standard size of a status-item title without a font of its own.
constexpr qreal kPlainTitleSize = 13;
constexpr qreal kTitlePadding = 6;
constexpr qreal kImagePadding = 4;

// The size is applied as a pixel size, rounded and kept at 1 or more, so a zero or tiny size still
// gives a usable font. Bold is used only when the look sets a size of its own.
QFont titleFont(const StatusItemLook &look, qreal pixelSize)
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(std::max(1, qRound(pixelSize)));
    font.setBold(look.titlePointSize > 0);
    return font;
}

QFont titleFont(const StatusItemLook &look)
{
    return titleFont(look, look.titlePointSize > 0 ? look.titlePointSize : kPlainTitleSize);
}

QImage symbolImage(const QString &name, qreal logicalSide, qreal devicePixelRatio)
{
    // Rendered in device pixels and tagged with the ratio, so a side of 18 at ratio 2 is 36×36
    // pixels drawn as 18 logical.
    const int pixels = std::max(1, qRound(logicalSide * devicePixelRatio));
    QImage image = SymbolIcons::templateImage(name, QSize(pixels, pixels), kContentColour);
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

QSizeF logicalSize(const QImage &image)
{
    // A null image yields an empty size, which callers take as no image.
    return image.isNull() ? QSizeF() : QSizeF(image.size()) / image.devicePixelRatio();
}

// The image scaled proportionally down so that it fits the height.
QSizeF fittedSize(const QImage &image, qreal maxHeight)
{
    // This only ever shrinks: 60×30 at a maximum height of 24 becomes 48×24, while smaller images
    // keep their size.
    QSizeF size = logicalSize(image);
    if (size.height() > maxHeight)
        size.scale(QSizeF(size.width(), maxHeight), Qt::KeepAspectRatio);
    return size;
}

// The content with a dark ring of `width` pixels around every drawn pixel, under it.
QImage outlined(const QImage &content, qreal width)
{
    // SourceIn keeps each pixel's alpha but replaces its colour, so the copy becomes a silhouette
    // in the outline colour.
    QImage ring = content;
    {
        QPainter tint(&ring);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(ring.rect(), kTrayOutlineColour);
    }
    QImage result(content.size(), QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Sixteen copies are drawn on a circle of radius width, 22.5° apart. The content goes on top,
    // and any offset part is clipped to the original size.
    constexpr int directions = 16;
    for (int step = 0; step < directions; ++step) {
        const qreal angle = 2 * M_PI * step / directions;
        painter.drawImage(QPointF(width * std::cos(angle), width * std::sin(angle)), ring);
    }
    painter.drawImage(QPointF(0, 0), content);
    return result;
}

} // namespace

QSizeF StatusItemPainter::itemSize(const StatusItemLook &look)
{
    // A fixed length wins outright, so the countdown look is 92×24.
    if (look.length)
        return {*look.length, barHeight};

    qreal width = 0;
    // A supplied image counts with 4 of padding on each side. A symbol counts only if its resource
    // exists, at symbolSize and without padding.
    if (look.imagePosition != StatusItemLook::ImagePosition::noImage) {
        if (!look.image.isNull())
            width += fittedSize(look.image, barHeight).width() + 2 * kImagePadding;
        else if (!SymbolIcons::resourcePath(look.symbolName).isEmpty())
            width += look.symbolSize;
    }
    if (!look.title.isEmpty())
        width += QFontMetricsF(titleFont(look)).horizontalAdvance(look.title) + 2 * kTitlePadding;
    // Never narrower than the 28 square, even with no content at all.
    return {std::max(width, StatusItemLook::squareLength), barHeight};
}

void StatusItemPainter::paint(QPainter &painter, const QRectF &bounds, const StatusItemLook &look, bool highlighted)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    // The clip keeps the image and title inside the rounded corners. The soft highlight appears
    // only on looks without a background of their own.
    if (look.background != StatusItemLook::Background::none) {
        QPainterPath shape;
        shape.addRoundedRect(bounds, StatusItemLook::cornerRadius, StatusItemLook::cornerRadius);
        painter.fillPath(shape, StatusItemLook::colour(look.background));
        painter.setClipPath(shape);
    } else if (highlighted) {
        QPainterPath shape;
        shape.addRoundedRect(bounds.adjusted(1, 1, -1, -1), 5, 5);
        painter.fillPath(shape, QColor(255, 255, 255, 60));
    }

    // Defaults to ratio 1 when the painter has no device.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    QImage image = look.image;
    QSizeF imageSize;
    if (look.imagePosition != StatusItemLook::ImagePosition::noImage) {
        // A symbol is rendered only when the look carries no image of its own.
        if (image.isNull() && !look.symbolName.isEmpty())
            image = symbolImage(look.symbolName, look.symbolSize, dpr);
        if (!image.isNull())
            imageSize = fittedSize(image, bounds.height());
    }

    const QFont font = titleFont(look);
    const qreal titleWidth = look.title.isEmpty() ? 0 : QFontMetricsF(font).horizontalAdvance(look.title);
    const qreal contentWidth = imageSize.width() + titleWidth;
    // Image then title are centred together. Content wider than the bounds starts left of them.
    qreal x = bounds.left() + (bounds.width() - contentWidth) / 2;

    if (!imageSize.isEmpty()) {
        const QRectF target(x, bounds.top() + (bounds.height() - imageSize.height()) / 2, imageSize.width(),
                            imageSize.height());
        painter.drawImage(target, image);
        x += imageSize.width();
    }
    if (!look.title.isEmpty()) {
        painter.setFont(font);
        painter.setPen(kContentColour);
        painter.drawText(QRectF(x, bounds.top(), titleWidth, bounds.height()), Qt::AlignCenter | Qt::TextSingleLine,
                         look.title);
    }
    painter.restore();
}

QImage StatusItemPainter::trayImage(const StatusItemLook &look, int side)
{
    QImage icon = trayContent(look, side);
    // The ring's width scales with the icon, with 1 as the floor: a side of 22 gives 1.1 and a
    // side of 64 gives 3.2.
    if (look.background == StatusItemLook::Background::none)
        icon = outlined(icon, std::max(1.0, side / 20.0));
    return icon;
}

QImage StatusItemPainter::trayContent(const StatusItemLook &look, int side)
{
    QImage icon(side, side, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds(0, 0, side, side);

    if (look.background != StatusItemLook::Background::none) {
        // The bar's 11-of-24 corner is scaled to the side, so a side of 48 gets a radius of 22.
        const qreal radius = side * StatusItemLook::cornerRadius / barHeight;
        painter.setPen(Qt::NoPen);
        painter.setBrush(StatusItemLook::colour(look.background));
        painter.drawRoundedRect(bounds, radius, radius);
    }

    // The title, as large as fits the width; below a legible size it is left out.
    const QString title = look.title.trimmed();
    if (!title.isEmpty()) {
        // For a side of 32 the size starts at 16, the room is 28.8 and the minimum is 8.96. A
        // title measuring 40 drops to floor(16×28.8/40) = 11, which is still drawn.
        qreal pixelSize = side * 0.5;
        const qreal room = side * 0.9;
        const qreal minimum = side * 0.28;
        const qreal width = QFontMetricsF(titleFont(look, pixelSize)).horizontalAdvance(title);
        if (width > room)
            pixelSize = std::floor(pixelSize * room / width);
        // A symbol counts here only if its resource exists, matching itemSize.
        const bool hasImage = !look.image.isNull() || !SymbolIcons::resourcePath(look.symbolName).isEmpty();
        // A title below the minimum is drawn only when there is no image to show instead.
        if (pixelSize >= minimum || !hasImage) {
            painter.setFont(titleFont(look, pixelSize));
            painter.setPen(kContentColour);
            painter.drawText(bounds, Qt::AlignCenter | Qt::TextSingleLine, title);
            // A drawn title takes the whole icon; no image is added beside it.
            return icon;
        }
    }

    if (!look.image.isNull()) {
        QSizeF size = logicalSize(look.image);
        // The look's image is scaled up or down to fill the square, keeping its aspect.
        size.scale(bounds.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(QPointF((side - size.width()) / 2, (side - size.height()) / 2), size), look.image);
    } else if (!look.symbolName.isEmpty()) {
        // The symbol fills 70% of the side on a background and 80% without one.
        const qreal symbolSide = side * (look.background != StatusItemLook::Background::none ? 0.7 : 0.8);
        const QImage symbol = symbolImage(look.symbolName, symbolSide, 1.0);
        if (!symbol.isNull())
            painter.drawImage(QPointF((side - symbolSide) / 2, (side - symbolSide) / 2), symbol);
    }
    return icon;
}
