#pragma once

#include "platform/ProvidedSingleton.h"

#include <QColor>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// The views' one way to a system symbol: the URL of the symbol's icon painted in
// one colour, served by an image provider that this singleton installs in each engine
// that asks for it.
class Symbols : public QObject, public ProvidedSingleton<Symbols>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // The parent is the owner's choice; there is no default, so QML never builds one of its own.
    explicit Symbols(QObject *parent);

    // The provided object, with the image provider installed in the asking engine.
    static Symbols *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    // Empty when the symbol table has no icon for the name, so callers can leave the image out.
    Q_INVOKABLE [[nodiscard]] QUrl url(const QString &symbolName, const QColor &colour) const;
    Q_INVOKABLE [[nodiscard]] bool exists(const QString &symbolName) const;

    static constexpr const char *providerName = "varnelo-symbols";
};
