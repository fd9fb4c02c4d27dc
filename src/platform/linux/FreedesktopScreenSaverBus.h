#pragma once

#include <QDBusConnection>
#include <QString>

// The names of the freedesktop screen-saver service, shared by the display-sleep
// inhibitor and the screen-saver control.
namespace FreedesktopScreenSaverBus {

inline const QString service = QStringLiteral("org.freedesktop.ScreenSaver");
inline const QString path = QStringLiteral("/org/freedesktop/ScreenSaver");
inline const QString interface = QStringLiteral("org.freedesktop.ScreenSaver");

// Whether the service runs on the bus now or can be started by it. Asks the bus daemon
// synchronously, so it is for availability checks made once.
[[nodiscard]] bool isOffered(const QDBusConnection &connection);

} // namespace FreedesktopScreenSaverBus
