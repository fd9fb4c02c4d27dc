/*
 * Answers whether the freedesktop screen-saver service is offered on a bus, either running now or
 * startable by the bus. It does this once by blocking through Qt's bus interface and once by
 * awaiting the bus daemon directly, and it picks the connection to ask. Both checks first ask
 * whether the name has an owner, and only then ask for the names the bus can start.
 */
#include "platform/linux/FreedesktopScreenSaverBus.h"

#include "platform/SessionBus.h"

#include <QCoroDBusPendingCall>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace {

// The bus daemon answers at once when it answers at all.
constexpr int busDaemonTimeoutMs = 5000;

QDBusMessage busDaemonCall(const QString &method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                          QStringLiteral("/org/freedesktop/DBus"),
                                          QStringLiteral("org.freedesktop.DBus"), method);
}

} // namespace

bool FreedesktopScreenSaverBus::isOffered(const QDBusConnection &connection)
{
    if (!connection.isConnected())
        return false;
    QDBusConnectionInterface *bus = connection.interface();
    if (!bus)
        return false;
    // An owned name answers yes without a second call to the daemon.
    if (bus->isServiceRegistered(service).value())
        return true;
    // An error reply yields an empty list here, and so a no.
    return bus->activatableServiceNames().value().contains(service);
}

QCoro::Task<bool> FreedesktopScreenSaverBus::checkOffered(QDBusConnection connection)
{
    if (!connection.isConnected())
        co_return false;
    QDBusMessage hasOwner = busDaemonCall(QStringLiteral("NameHasOwner"));
    hasOwner << service;
    const QDBusMessage owned = co_await connection.asyncCall(hasOwner, busDaemonTimeoutMs);
    // An error reply or a missing argument reads as false, so the activatable names are still
    // asked for.
    if (owned.type() == QDBusMessage::ReplyMessage && owned.arguments().value(0).toBool())
        co_return true;
    const QDBusMessage names =
        co_await connection.asyncCall(busDaemonCall(QStringLiteral("ListActivatableNames")), busDaemonTimeoutMs);
    // A daemon that stays silent past busDaemonTimeoutMs gives an error message, which counts as
    // no.
    co_return names.type() == QDBusMessage::ReplyMessage &&names.arguments().value(0).toStringList().contains(service);
}

QCoro::Task<std::optional<QDBusConnection>> FreedesktopScreenSaverBus::reach(std::optional<QDBusConnection> given)
{
    // A given connection is used as it is, even an unconnected one; checkOffered then answers no
    // for it.
    if (given)
        co_return given;
    QCoro::Task<bool> settled = SessionBus::settled();
    const bool connected = co_await settled;
    // A session bus that was never reached gives none, and callers report the service unavailable.
    if (!connected)
        co_return std::nullopt;
    co_return SessionBus::connection();
}
