#include "platform/linux/PlasmaBus.h"

#include "platform/SessionBus.h"

#include <QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QDBusVariant>

QCoro::Task<std::optional<QDBusConnection>> PlasmaBus::reach(std::optional<QDBusConnection> given)
{
    if (given)
        co_return given;
    auto settling = SessionBus::settled();
    const bool connected = co_await settling;
    if (!connected)
        co_return std::nullopt;
    co_return SessionBus::connection();
}

QCoro::Task<std::optional<QVariant>> PlasmaBus::readProperty(QDBusConnection connection, QString service, QString path,
                                                             QString interface, QString property)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << interface << property;
    const QDBusMessage reply = co_await connection.asyncCall(call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        co_return std::nullopt;
    const QVariant argument = reply.arguments().constFirst();
    if (argument.metaType() != QMetaType::fromType<QDBusVariant>())
        co_return std::nullopt;
    co_return argument.value<QDBusVariant>().variant();
}
