/*
 * Finds a QML object's signal by its normalized signature, picks the relay signal with the same
 * parameters, and connects the two through their meta-methods, so every emission is re-emitted as
 * a typed signal.
 */
#include "platform/QmlSignalRelay.h"

#include "platform/Logging.h"

#include <QMetaMethod>

namespace {

// Chooses by parameter type alone; a single parameter of any other type, such as int, gives an
// invalid method.
QMetaMethod relaySignalFor(const QMetaMethod &qmlSignal)
{
    if (qmlSignal.parameterCount() == 0)
        return QMetaMethod::fromSignal(&QmlSignalRelay::relayed);
    if (qmlSignal.parameterCount() != 1)
        return {};
    switch (qmlSignal.parameterType(0)) {
    case QMetaType::Bool:
        return QMetaMethod::fromSignal(&QmlSignalRelay::relayedBool);
    case QMetaType::Double:
        return QMetaMethod::fromSignal(&QmlSignalRelay::relayedDouble);
    case QMetaType::QString:
        return QMetaMethod::fromSignal(&QmlSignalRelay::relayedString);
    default:
        return {};
    }
}

} // namespace

QmlSignalRelay *QmlSignalRelay::forSignal(QObject *qmlObject, const char *signature)
{
    const QMetaObject *meta = qmlObject->metaObject();
    // Normalizing lets a signature with extra spaces still match; a miss gives -1.
    const int index = meta->indexOfSignal(QMetaObject::normalizedSignature(signature).constData());
    const QMetaMethod qmlSignal = index >= 0 ? meta->method(index) : QMetaMethod();
    const QMetaMethod relaySignal = qmlSignal.isValid() ? relaySignalFor(qmlSignal) : QMetaMethod();
    if (!relaySignal.isValid()) {
        qCWarning(lcQmlSignals, "%s has no relayable signal %s", meta->className(), signature);
        return nullptr;
    }
    // Parented to the QML object, so it is deleted with it.
    auto *relay = new QmlSignalRelay(qmlObject);
    QObject::connect(qmlObject, qmlSignal, relay, relaySignal);
    return relay;
}
