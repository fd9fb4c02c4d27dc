/*
 * Turns a symbol name and a colour into an image URL, and serves that URL back as a tinted icon.
 * url checks the name with exists, then writes the colour as eight hex digits without the leading
 * '#'. The provider splits the id at its first slash, puts the '#' back and asks SymbolIcons for
 * the template image in that colour. create installs the provider in an engine only when the
 * engine has none under providerName yet.
 */
#include "look/Symbols.h"

#include "look/SymbolIcons.h"

#include <QQmlEngine>
#include <QQuickImageProvider>

namespace {

// Ids are "<colour as aarrggbb hex>/<symbol name>" (no "#", which would start a URL
// fragment); symbol names never hold a slash.
class SymbolImageProvider : public QQuickImageProvider
{
public:
    SymbolImageProvider()
        : QQuickImageProvider(QQuickImageProvider::Image)
    {}

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override
    {
        const qsizetype slash = id.indexOf(QLatin1Char('/'));
        // A slash at index 0 leaves no colour, and -1 means there is no slash at all; both give a
        // null image.
        if (slash <= 0)
            return {};
        // A colour that fails to parse is invalid and falls back to white below.
        const QColor colour = QColor::fromString(QLatin1Char('#') + id.left(slash));
        const QString name = id.mid(slash + 1);
        QSize pixelSize = requestedSize;
        // A missing dimension copies the other one, and both missing gives 32×32; for example, a
        // requested 0×24 becomes 24×24.
        if (pixelSize.width() <= 0 && pixelSize.height() <= 0)
            pixelSize = QSize(32, 32);
        else if (pixelSize.width() <= 0)
            pixelSize.setWidth(pixelSize.height());
        else if (pixelSize.height() <= 0)
            pixelSize.setHeight(pixelSize.width());
        QImage image = SymbolIcons::templateImage(name, pixelSize, colour.isValid() ? colour : QColor(Qt::white));
        if (size)
            *size = image.size();
        return image;
    }
};

} // namespace

Symbols::Symbols(QObject *parent)
    : QObject(parent)
{}

Symbols *Symbols::create(QQmlEngine *qmlEngine, QJSEngine *jsEngine)
{
    Symbols *symbols = ProvidedSingleton<Symbols>::create(qmlEngine, jsEngine);
    // This check means a second create for the same engine keeps the first provider; the engine
    // takes ownership of the one it is given.
    if (qmlEngine && !qmlEngine->imageProvider(QLatin1String(providerName)))
        qmlEngine->addImageProvider(QLatin1String(providerName), new SymbolImageProvider);
    return symbols;
}

QUrl Symbols::url(const QString &symbolName, const QColor &colour) const
{
    if (!exists(symbolName))
        return {};
    return QUrl(QStringLiteral("image://%1/%2/%3")
                    .arg(QLatin1String(providerName), colour.name(QColor::HexArgb).mid(1), symbolName));
}

bool Symbols::exists(const QString &symbolName) const
{
    // Refusing a slash keeps the id's only slash as the separator between colour and name.
    return !symbolName.contains(QLatin1Char('/')) && !SymbolIcons::resourcePath(symbolName).isEmpty();
}
