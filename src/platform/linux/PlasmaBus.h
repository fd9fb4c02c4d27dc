#pragma once

#include <QCoroTask>
#include <QDBusConnection>
#include <QString>
#include <QVariant>

#include <optional>

// What the Plasma controls share to reach Plasma's services on the session bus.
namespace PlasmaBus {

// The connection given (tests), or the shared session bus once it has been reached;
// none when it cannot be reached.
QCoro::Task<std::optional<QDBusConnection>> reach(std::optional<QDBusConnection> given);
// One property of a service's object, read without blocking; none when the service is
// not there or answers with an error or no value.
QCoro::Task<std::optional<QVariant>> readProperty(QDBusConnection connection, QString service, QString path,
                                                  QString interface, QString property);

} // namespace PlasmaBus
