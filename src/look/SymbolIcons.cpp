/*
 * Resolves symbol names to bundled SVG resources and renders a symbol as a single-colour image.
 */
#include "look/SymbolIcons.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

QString SymbolIcons::resourcePath(const QString &symbolName)
{
    if (symbolName.isEmpty())
        return {};
    const QString path = QStringLiteral(":/varnelo/symbols/%1.svg").arg(symbolName);
    // An empty name, or a name with no file in the resources, gives an empty path.
    return QFile::exists(path) ? path : QString();
}

QImage SymbolIcons::templateImage(const QString &symbolName, const QSize &pixelSize, const QColor &colour)
{
    const QString path = resourcePath(symbolName);
    if (path.isEmpty() || pixelSize.isEmpty())
        return {};
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return {};

    QImage image(pixelSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Example: a 24×12 SVG drawn into a 32×32 image is scaled to 32×16 and placed at (0, 8). An
    // SVG with no default size fills the whole image.
    QSizeF fitted = renderer.defaultSize().isEmpty() ? QSizeF(pixelSize) : QSizeF(renderer.defaultSize());
    fitted.scale(QSizeF(pixelSize), Qt::KeepAspectRatio);
    const QPointF origin((pixelSize.width() - fitted.width()) / 2, (pixelSize.height() - fitted.height()) / 2);
    renderer.render(&painter, QRectF(origin, fitted));
    // Keep only the shape's coverage and paint it in the one colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), colour);
    return image;
}
