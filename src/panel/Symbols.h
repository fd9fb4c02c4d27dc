#pragma once

#include <QColor>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// The views' one way to a system symbol: the URL of the symbol's icon painted in
// one colour, served by an image provider that this singleton installs in its engine.
class Symbols : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // One per engine, which gets the image provider with it.
    static Symbols *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    // Empty when the symbol table has no icon for the name, so callers can leave the image out.
    Q_INVOKABLE [[nodiscard]] QUrl url(const QString &symbolName, const QColor &colour) const;
    Q_INVOKABLE [[nodiscard]] bool exists(const QString &symbolName) const;

    static constexpr const char *providerName = "varnelo-symbols";

private:
    // Not default-constructible, so the engine builds it through create().
    explicit Symbols(QQmlEngine *engine);
};
