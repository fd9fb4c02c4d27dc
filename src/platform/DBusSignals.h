#pragma once

#include "platform/Logging.h"

#include <QDBusConnection>
#include <QMetaObject>
#include <QObject>

// D-Bus signals reach Qt slots only by name: QtDBus matches the signal's arguments to
// the slot's signature, and has no overload taking a member-function pointer. Every
// subscription goes through here, so the slot is checked against the receiver's
// meta-object first and a misspelt or unexported slot fails loudly (a warning, false)
// rather than subscribing to nothing. The service, path and interface are passed on
// unchanged: a non-empty service still limits which sender is heard.
namespace DBusSignals {

// `slot` is the slot's signature as moc records it, without the SLOT() wrapping:
// "onSessionLock()", "onPrepareForSleep(bool)".
inline bool subscribe(QDBusConnection bus, const QString &service, const QString &path, const QString &interface,
                      const QString &name, QObject *receiver, const char *slot)
{
    const QByteArray signature = QMetaObject::normalizedSignature(slot);
    if (receiver->metaObject()->indexOfSlot(signature.constData()) < 0) {
        qCWarning(lcDBusSignals, "%s has no slot %s for %s.%s", receiver->metaObject()->className(), slot,
                  qPrintable(interface), qPrintable(name));
        return false;
    }
    // QtDBus takes the slot in the form the SLOT() macro gives it.
    const QByteArray member = QByteArray::number(QSLOT_CODE) + signature;
    return bus.connect(service, path, interface, name, receiver, member.constData());
}

// Undoes one subscribe() with the same arguments.
inline bool unsubscribe(QDBusConnection bus, const QString &service, const QString &path, const QString &interface,
                        const QString &name, QObject *receiver, const char *slot)
{
    const QByteArray member = QByteArray::number(QSLOT_CODE) + QMetaObject::normalizedSignature(slot);
    return bus.disconnect(service, path, interface, name, receiver, member.constData());
}

} // namespace DBusSignals
