#pragma once

#include "switches/NetworkState.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The Network detail's two buttons. Each starts the state's operation on the main
// thread and returns at once; the view follows the outcome through the state's
// properties (isRefreshing, applyingProvider, activeProvider, errorMessage).
class NetworkActions : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE void refresh(NetworkState *network) const;
    // `provider` is a provider's stored value ("google", "cloudflare", "systemDefault");
    // any other text changes nothing.
    Q_INVOKABLE void setProvider(NetworkState *network, const QString &provider) const;
};
