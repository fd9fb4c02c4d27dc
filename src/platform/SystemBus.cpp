#include "platform/SystemBus.h"

#include "platform/BusAttempt.h"
#include "platform/SessionBus.h"

#include <gio/gio.h>

namespace {

BusAttempt &attempt()
{
    static auto *instance = new BusAttempt("No system bus answered; logind's lock triggers are left out.");
    return *instance;
}

// Where the system bus is: DBUS_SYSTEM_BUS_ADDRESS, else the well-known socket.
QByteArray systemBusAddress()
{
    gchar *address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
    const QByteArray found(address);
    g_free(address);
    return found;
}

// Qt is asked only once the bus has answered on a connection of our own, so its
// connection thread never waits on a silent bus.
bool connectToSystemBus()
{
    const QByteArray address = systemBusAddress();
    return !address.isEmpty() && SessionBus::answersWithin(address, SystemBus::answerLimit) &&
           QDBusConnection::systemBus().isConnected();
}

} // namespace

void SystemBus::startConnecting()
{
    attempt().start(connectToSystemBus);
}

bool SystemBus::isPending()
{
    return attempt().isPending();
}

QCoro::Task<bool> SystemBus::settled()
{
    return attempt().settled(connectToSystemBus);
}

QDBusConnection SystemBus::connection()
{
    const BusAttempt &state = attempt();
    if (state.hasEnded() && state.isConnected())
        return QDBusConnection::systemBus();
    // A name no connection was ever made under: not connected, and every call on it fails at once.
    return QDBusConnection(QStringLiteral("varnelo-system-bus-pending"));
}
