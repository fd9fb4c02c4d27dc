/*
 * Helpers that the Plasma controls share on the session bus. reach() supplies a connection,
 * readProperty() and answerWithin() wait for answers without blocking, and isNoOwner() and
 * isNoAnswer() classify error replies by their D-Bus error names. Every wait is bounded by
 * answerLimit or the limit given, so a service that keeps its name but stops answering only costs
 * that long.
 */
#include "platform/linux/PlasmaBus.h"

#include "platform/SessionBus.h"

#include <QCoroDBusPendingCall>
#include <QCoroSignal>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

#include <memory>

QCoro::Task<std::optional<QDBusConnection>> PlasmaBus::reach(std::optional<QDBusConnection> given)
{
    if (given)
        co_return given;
    // When no connection is given, the shared bus is awaited until it has settled. False means it
    // can't be reached, and that gives none.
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
    // The call's own timeout is answerLimit, so a silent service produces an error reply instead
    // of a hang. That reply, like any reply that isn't exactly one argument, becomes none.
    const QDBusMessage reply = co_await connection.asyncCall(call, int(answerLimit.count()));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        co_return std::nullopt;
    const QVariant argument = reply.arguments().constFirst();
    // Properties.Get wraps the value in a D-Bus variant. Anything else in its place counts as no
    // value.
    if (argument.metaType() != QMetaType::fromType<QDBusVariant>())
        co_return std::nullopt;
    co_return argument.value<QDBusVariant>().variant();
}

QCoro::Task<std::optional<QDBusMessage>> PlasmaBus::answerWithin(QDBusPendingCall pending,
                                                                 std::chrono::milliseconds limit)
{
    // A call that has already finished skips the watcher and returns its reply at once.
    if (!pending.isFinished()) {
        // Only locals here: the watcher says when the answer came (at once, queued, when it
        // already has), the wait's own timer when it didn't in time.
        const auto watcher = std::make_unique<QDBusPendingCallWatcher>(pending);
        auto answering = qCoro(watcher.get(), &QDBusPendingCallWatcher::finished, limit);
        const auto answered = co_await answering;
        // The call is checked again because it may have finished just as the wait's timer ran out.
        if (!answered && !pending.isFinished())
            co_return std::nullopt;
    }
    co_return pending.reply();
}

bool PlasmaBus::isNoOwner(const QDBusMessage &reply)
{
    const QString name = reply.errorName();
    return name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
           name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
}

bool PlasmaBus::isNoAnswer(const QDBusMessage &reply)
{
    const QString name = reply.errorName();
    return name == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
           name == QLatin1String("org.freedesktop.DBus.Error.Timeout");
}
