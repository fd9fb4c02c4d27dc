#include "platform/linux/PlasmaDoNotDisturbControl.h"

#include "platform/UserError.h"
#include "platform/linux/Logging.h"
#include "platform/linux/PlasmaBus.h"

#include <QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QVariantMap>

namespace {

UserError couldNotChange()
{
    return UserError(QStringLiteral("Couldn't change Do Not Disturb."));
}

} // namespace

PlasmaDoNotDisturbControl::PlasmaDoNotDisturbControl(std::optional<QDBusConnection> connection)
    : m_connection(std::move(connection))
{}

QCoro::Task<bool> PlasmaDoNotDisturbControl::checkAvailable()
{
    // The control lives as long as the switch that waits here.
    auto reaching = PlasmaBus::reach(m_connection);
    const std::optional<QDBusConnection> bus = co_await reaching;
    if (!bus)
        co_return false;
    auto reading = PlasmaBus::readProperty(*bus, service, path, interface, QStringLiteral("Inhibited"));
    const std::optional<QVariant> inhibited = co_await reading;
    m_offered = inhibited && inhibited->metaType() == QMetaType::fromType<bool>();
    co_return m_offered;
}

QCoro::Task<> PlasmaDoNotDisturbControl::setEnabled(bool on)
{
    if (on == m_cookie.has_value())
        co_return;
    auto reaching = PlasmaBus::reach(m_connection);
    const std::optional<QDBusConnection> bus = co_await reaching;
    if (!bus)
        throw couldNotChange();
    if (on) {
        QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Inhibit"));
        // The desktop entry names the application in the server's list of what holds
        // notifications back.
        call << QStringLiteral("varnelo") << QStringLiteral("Do Not Disturb") << QVariantMap();
        const QDBusMessage reply = co_await bus->asyncCall(call);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1 ||
            reply.arguments().constFirst().metaType() != QMetaType::fromType<uint>()) {
            qCInfo(lcPlasma) << "The notification server refused an inhibition:" << reply.errorName();
            throw couldNotChange();
        }
        m_cookie = reply.arguments().constFirst().toUInt();
        co_return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("UnInhibit"));
    call << *m_cookie;
    const QDBusMessage reply = co_await bus->asyncCall(call);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qCInfo(lcPlasma) << "The notification server refused to end an inhibition:" << reply.errorName();
        throw couldNotChange();
    }
    m_cookie.reset();
}
