#pragma once

#include <QString>
#include <QStringList>

// A private session bus a test starts itself with dbus-daemon. Its configuration names
// no service folder, so none of the services installed on the machine (a desktop
// portal, a keyring, a notification daemon) can be started on it: what a test meets
// there is what it put there, whatever desktop the machine has.
namespace PrivateBus {

inline QString configFile()
{
    return QStringLiteral(VARNELO_TEST_BUS_CONFIG);
}

// dbus-daemon's arguments: in the foreground, its address printed on the first line
// of its standard output.
inline QStringList daemonArguments()
{
    return {QStringLiteral("--config-file=") + configFile(), QStringLiteral("--nofork"),
            QStringLiteral("--print-address=1")};
}

} // namespace PrivateBus
