#include "platform/linux/PlasmaDoNotDisturbControl.h"

#include "platform/UserError.h"
#include "platform/linux/Logging.h"
#include "platform/linux/PlasmaBus.h"

#include <QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QPointer>
#include <QVariantMap>

using namespace std::chrono_literals;

namespace {

// What the server names as holding notifications back: the desktop entry, and why.
const QString desktopEntry = QStringLiteral("varnelo");
const QString reason = QStringLiteral("Do Not Disturb");

QString whyNot(const QDBusMessage &reply)
{
    if (PlasmaBus::isNoOwner(reply))
        return QStringLiteral("Plasma's notification server isn't running.");
    if (PlasmaBus::isNoAnswer(reply))
        return QStringLiteral("Plasma's notification server didn't answer.");
    return QStringLiteral("Plasma's notification server refused.");
}

UserError couldNotChange(const QString &why)
{
    return UserError(QStringLiteral("Couldn't change Do Not Disturb. %1").arg(why));
}

} // namespace

PlasmaDoNotDisturbControl::PlasmaDoNotDisturbControl(std::optional<QDBusConnection> connection)
    : m_connection(std::move(connection))
{}

PlasmaDoNotDisturbControl::~PlasmaDoNotDisturbControl() = default;

void PlasmaDoNotDisturbControl::follow(const QDBusConnection &bus)
{
    if (m_watcher)
        return;
    m_watcher = std::make_unique<QDBusServiceWatcher>(service, bus, QDBusServiceWatcher::WatchForOwnerChange);
    QObject::connect(m_watcher.get(), &QDBusServiceWatcher::serviceOwnerChanged, m_watcher.get(),
                     [this](const QString &, const QString &, const QString &newOwner) { ownerChanged(newOwner); });
}

void PlasmaDoNotDisturbControl::ownerChanged(const QString &newOwner)
{
    m_owner = newOwner;
    if (m_asking)
        m_ownerChangedWhileAsking = true;
    if (m_held && m_held->server != newOwner) {
        // The server that gave it has left the bus, and its inhibitions with it; another
        // server may give the same number to another program.
        qCInfo(lcPlasma) << "The notification server" << m_held->server
                         << "has gone, and the inhibition it held with it.";
        m_held.reset();
    }
    if (newOwner.isEmpty())
        return;
    takeAgainIfDue(m_watcher->connection());
    serviceAppeared();
}

QCoro::Task<bool> PlasmaDoNotDisturbControl::checkAvailable()
{
    auto reaching = PlasmaBus::reach(m_connection);
    const std::optional<QDBusConnection> bus = co_await reaching;
    if (!bus)
        co_return false;
    // Followed before it is asked, so a server that comes after this check is heard of.
    follow(*bus);
    const QPointer<QDBusServiceWatcher> watcher(m_watcher.get());
    auto reading = PlasmaBus::readProperty(*bus, service, path, interface, QStringLiteral("Inhibited"));
    const std::optional<QVariant> inhibited = co_await reading;
    if (!watcher)
        co_return false;
    m_offered = inhibited && inhibited->metaType() == QMetaType::fromType<bool>();
    co_return m_offered;
}

PlasmaDoNotDisturbControl::Asking PlasmaDoNotDisturbControl::sendInhibit(const QDBusConnection &bus,
                                                                         const QString &destination, bool byUser)
{
    QDBusMessage call = QDBusMessage::createMethodCall(destination, path, interface, QStringLiteral("Inhibit"));
    call << desktopEntry << reason << QVariantMap();
    // Out as long as a late answer is waited for: plasmashell answers a new ask only once it
    // has loaded its shell, which can take long on a loaded machine, and no inhibition may be
    // held that the control knows nothing of.
    m_asking = Asking{++m_asked, bus.asyncCall(call, PlasmaBus::lateAnswerLimitMs), byUser};
    m_ownerChangedWhileAsking = false;
    const Asking asking = *m_asking;
    // Settled when it comes even when no one waits for it any more; an answer there already
    // is settled before this returns.
    [](PlasmaDoNotDisturbControl *control, QPointer<QDBusServiceWatcher> watcher, QDBusConnection bus,
       Asking asking) -> QCoro::Task<> {
        const QDBusMessage reply = co_await asking.pending;
        if (watcher)
            control->settle(bus, asking.number, reply);
    }(this, QPointer<QDBusServiceWatcher>(m_watcher.get()), bus, asking);
    return asking;
}

QCoro::Task<std::optional<QDBusMessage>>
PlasmaDoNotDisturbControl::askForInhibition(QDBusConnection bus, QString destination, std::chrono::milliseconds limit)
{
    const QPointer<QDBusServiceWatcher> watcher(m_watcher.get());
    // One taken again unasked that the user now waits for is the user's too.
    if (m_asking)
        m_asking->byUser = true;
    const Asking asking = m_asking ? *m_asking : sendInhibit(bus, destination, true);
    auto answering = PlasmaBus::answerWithin(asking.pending, limit);
    const std::optional<QDBusMessage> reply = co_await answering;
    if (!watcher)
        co_return std::nullopt;
    if (reply)
        settle(bus, asking.number, *reply);
    co_return reply;
}

void PlasmaDoNotDisturbControl::settle(const QDBusConnection &bus, quint64 number, const QDBusMessage &reply)
{
    if (!m_asking || m_asking->number != number)
        return;
    const bool byUser = m_asking->byUser;
    m_asking.reset();
    const bool ownerChanged = std::exchange(m_ownerChangedWhileAsking, false);
    const bool heldBefore = m_held.has_value();
    const bool lostBefore = m_lost;
    if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1 &&
        reply.arguments().constFirst().metaType() == QMetaType::fromType<uint>()) {
        adopt(bus, {reply.arguments().constFirst().toUInt(), reply.service()});
    } else {
        qCInfo(lcPlasma) << "The notification server gave no inhibition:" << reply.errorName() << reply.errorMessage();
        if (!ownerChanged && !PlasmaBus::isNoOwner(reply) && m_wanted && !m_held) {
            // The server there now won't hold it: the user's Do Not Disturb has ended, and the
            // tile says so; no later server is asked until the user turns it on again.
            qCInfo(lcPlasma, "Do Not Disturb has ended: the notification server would not hold it.");
            m_wanted = false;
            m_lost = true;
        }
    }
    if (ownerChanged)
        takeAgainIfDue(bus);
    // Last, when all is settled: the switch reads what holds now.
    if (!byUser && (m_held.has_value() != heldBefore || m_lost != lostBefore))
        heldChanged();
}

void PlasmaDoNotDisturbControl::adopt(const QDBusConnection &bus, const Inhibition &taken)
{
    // A server that no longer owns the name may still be on the bus holding it.
    const bool ownerGone = m_owner && *m_owner != taken.server;
    if (ownerGone || !m_wanted || m_held) {
        giveBack(bus, taken);
        return;
    }
    m_held = taken;
    m_lost = false;
}

void PlasmaDoNotDisturbControl::giveBack(const QDBusConnection &bus, const Inhibition &taken)
{
    // Only ever to the server that gave the number: another may have given it to another program.
    QDBusMessage call = QDBusMessage::createMethodCall(taken.server, path, interface, QStringLiteral("UnInhibit"));
    call << taken.cookie;
    bus.asyncCall(call, PlasmaBus::lateAnswerLimitMs);
}

void PlasmaDoNotDisturbControl::takeAgainIfDue(const QDBusConnection &bus)
{
    if (!m_wanted || m_held || m_asking || (m_owner && m_owner->isEmpty()))
        return;
    // Asked of that very server where it is known, so the number that comes back is its own.
    const QString asked = m_owner.value_or(service);
    qCInfo(lcPlasma) << "Do Not Disturb is taken again from the notification server" << asked;
    sendInhibit(bus, asked, false);
}

QCoro::Task<> PlasmaDoNotDisturbControl::setEnabled(bool on)
{
    m_lost = false;
    if (on == m_held.has_value() && on == m_wanted)
        co_return;
    auto reaching = PlasmaBus::reach(m_connection);
    const std::optional<QDBusConnection> bus = co_await reaching;
    if (!bus)
        throw couldNotChange(QStringLiteral("The session bus can't be reached."));
    follow(*bus);
    const QPointer<QDBusServiceWatcher> watcher(m_watcher.get());
    const bool wasWanted = m_wanted;
    m_wanted = on;
    if (on) {
        if (m_held)
            co_return;
        auto asking = askForInhibition(*bus, service, PlasmaBus::answerLimit);
        std::optional<QDBusMessage> reply = co_await asking;
        if (!watcher)
            co_return;
        if (reply && m_wanted && !m_held && m_asking) {
            // The server that answered had gone by then; the one now there is being asked.
            auto askingAgain = askForInhibition(*bus, service, PlasmaBus::answerLimit);
            reply = co_await askingAgain;
            if (!watcher)
                co_return;
        }
        if (m_held)
            co_return;
        // Turned off again meanwhile: that change is the one that holds.
        if (!m_wanted && !m_lost)
            throw SilentStop();
        if (!m_lost)
            m_wanted = wasWanted;
        if (!reply)
            throw couldNotChange(QStringLiteral("Plasma's notification server didn't answer."));
        if (reply->type() == QDBusMessage::ReplyMessage)
            throw couldNotChange(QStringLiteral("Plasma's notification server isn't running."));
        throw couldNotChange(whyNot(*reply));
    }
    // Nothing held: the server that held it has gone, and its inhibition with it.
    if (!m_held)
        co_return;
    const Inhibition held = *m_held;
    // Only ever to the server that gave the number, as giveBack().
    QDBusMessage call = QDBusMessage::createMethodCall(held.server, path, interface, QStringLiteral("UnInhibit"));
    call << held.cookie;
    const QDBusPendingCall pending = bus->asyncCall(call, PlasmaBus::lateAnswerLimitMs);
    auto answering = PlasmaBus::answerWithin(pending, PlasmaBus::answerLimit);
    const std::optional<QDBusMessage> reply = co_await answering;
    if (!watcher)
        co_return;
    if (reply && (reply->type() == QDBusMessage::ReplyMessage || PlasmaBus::isNoOwner(*reply))) {
        // Given back, or gone with its server.
        if (m_held && m_held->cookie == held.cookie && m_held->server == held.server)
            m_held.reset();
        co_return;
    }
    m_wanted = wasWanted;
    if (!reply) {
        // Still held as far as anyone knows; should the server end it later after all, it
        // is taken again while the switch still says on.
        [](PlasmaDoNotDisturbControl *control, QPointer<QDBusServiceWatcher> watcher, QDBusConnection bus,
           QDBusPendingCall pending, Inhibition held) -> QCoro::Task<> {
            const QDBusMessage late = co_await pending;
            if (!watcher || late.type() != QDBusMessage::ReplyMessage || !control->m_held ||
                control->m_held->cookie != held.cookie || control->m_held->server != held.server)
                co_return;
            control->m_held.reset();
            control->takeAgainIfDue(bus);
        }(this, watcher, *bus, pending, held);
        throw couldNotChange(QStringLiteral("Plasma's notification server didn't answer."));
    }
    qCInfo(lcPlasma) << "The notification server refused to end an inhibition:" << reply->errorName();
    throw couldNotChange(whyNot(*reply));
}
