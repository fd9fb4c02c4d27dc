#pragma once

#include <QObject>
#include <QString>

// A signal declared in QML has no member-function pointer, so it cannot be connected
// with a typed connect. A relay, found once by the QML signal's signature, re-emits it
// as one of its own typed signals, which the C++ side then connects to as usual:
//
//     if (auto *relay = QmlSignalRelay::forSignal(root, "settingsRequested(QString)"))
//         connect(relay, &QmlSignalRelay::relayedString, this, &Controller::onSettingsRequested);
//
// The relay is a child of the QML object and goes with it.
class QmlSignalRelay : public QObject
{
    Q_OBJECT

public:
    // Nullptr, with a warning, when `qmlObject` has no such signal or its parameters
    // are none of the relayed kinds (none, one bool, one double, one string).
    [[nodiscard]] static QmlSignalRelay *forSignal(QObject *qmlObject, const char *signature);

Q_SIGNALS:
    void relayed();
    void relayedBool(bool value);
    void relayedDouble(double value);
    void relayedString(const QString &value);

private:
    using QObject::QObject;
};
