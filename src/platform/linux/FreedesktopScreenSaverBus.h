#pragma once

#include <QCoroTask>
#include <QDBusConnection>
#include <QString>

#include <optional>

// The names of the freedesktop screen-saver service, shared by the display-sleep
// inhibitor and the screen-saver control.
namespace FreedesktopScreenSaverBus {

inline const QString service = QStringLiteral("org.freedesktop.ScreenSaver");
inline const QString path = QStringLiteral("/org/freedesktop/ScreenSaver");
inline const QString interface = QStringLiteral("org.freedesktop.ScreenSaver");

// Whether the service runs on the bus now or can be started by it. Asks the bus daemon
// synchronously, so it is for availability checks made once.
[[nodiscard]] bool isOffered(const QDBusConnection &connection);
// The same question without blocking: a bus that does not answer means no.
QCoro::Task<bool> checkOffered(QDBusConnection connection);
// The connection to use: the one given, or the shared session bus once it has been
// reached (SessionBus), which is waited for here; none when it cannot be reached.
QCoro::Task<std::optional<QDBusConnection>> reach(std::optional<QDBusConnection> given);

} // namespace FreedesktopScreenSaverBus
