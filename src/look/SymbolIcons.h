#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

// System symbol names, as code and views use them, resolved to the icon set's SVG
// files through the one symbol table (SymbolTable.txt).
namespace SymbolIcons {

// ":/varnelo/symbols/<name>.svg", or empty when the table has no icon for the name.
[[nodiscard]] QString resourcePath(const QString &symbolName);

// The symbol as a template image: its shape filled with one colour on transparent,
// fitted into pixelSize with its aspect ratio kept. Null when the symbol has no icon.
[[nodiscard]] QImage templateImage(const QString &symbolName, const QSize &pixelSize, const QColor &colour);

} // namespace SymbolIcons
