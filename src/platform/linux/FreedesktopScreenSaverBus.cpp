#include "platform/linux/FreedesktopScreenSaverBus.h"

#include <QDBusConnectionInterface>

bool FreedesktopScreenSaverBus::isOffered(const QDBusConnection &connection)
{
    if (!connection.isConnected())
        return false;
    QDBusConnectionInterface *bus = connection.interface();
    if (!bus)
        return false;
    if (bus->isServiceRegistered(service).value())
        return true;
    return bus->activatableServiceNames().value().contains(service);
}
