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

// A new server is asked without anyone waiting on the answer, and plasmashell answers only
// once it has loaded its shell, which can take long on a loaded machine: as long as a late
// answer is waited for, so that no inhibition is held that the control knows nothing of.
constexpr std::chrono::milliseconds takeAgainLimit{PlasmaBus::lateAnswerLimitMs};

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
    if (m_held && m_held->server != newOwner) {
        // The server that gave it has left the bus, and its inhibitions with it; another
        // server may give the same number to another program.
        qCInfo(lcPlasma) << "The notification server" << m_held->server
                         << "has gone, and the inhibition it held with it.";
        m_held.reset();
    }
    if (newOwner.isEmpty())
        return;
    if (m_wanted && !m_held)
        takeAgain(m_watcher->connection());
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

QCoro::Task<PlasmaDoNotDisturbControl::Attempt>
PlasmaDoNotDisturbControl::inhibit(QDBusConnection bus, QString destination, std::chrono::milliseconds limit)
{
    const QPointer<QDBusServiceWatcher> watcher(m_watcher.get());
    QDBusMessage call = QDBusMessage::createMethodCall(destination, path, interface, QStringLiteral("Inhibit"));
    call << desktopEntry << reason << QVariantMap();
    const QDBusPendingCall pending = bus.asyncCall(call, PlasmaBus::lateAnswerLimitMs);
    auto answering = PlasmaBus::answerWithin(pending, limit);
    const std::optional<QDBusMessage> reply = co_await answering;
    if (!reply) {
        // The server may still take it: what it then gives is dealt with as it comes.
        [](PlasmaDoNotDisturbControl *control, QPointer<QDBusServiceWatcher> watcher, QDBusConnection bus,
           QDBusPendingCall pending) -> QCoro::Task<> {
            const QDBusMessage late = co_await pending;
            if (!watcher || late.type() != QDBusMessage::ReplyMessage || late.arguments().size() != 1)
                co_return;
            qCInfo(lcPlasma, "The notification server took an inhibition after the limit.");
            control->adopt(bus, {late.arguments().constFirst().toUInt(), late.service()});
        }(this, watcher, bus, pending);
        co_return Attempt{std::nullopt, QStringLiteral("Plasma's notification server didn't answer."), false};
    }
    if (reply->type() != QDBusMessage::ReplyMessage || reply->arguments().size() != 1 ||
        reply->arguments().constFirst().metaType() != QMetaType::fromType<uint>()) {
        qCInfo(lcPlasma) << "The notification server gave no inhibition:" << reply->errorName()
                         << reply->errorMessage();
        co_return Attempt{std::nullopt, whyNot(*reply), PlasmaBus::isNoOwner(*reply)};
    }
    co_return Attempt{Inhibition{reply->arguments().constFirst().toUInt(), reply->service()}, QString(), false};
}

void PlasmaDoNotDisturbControl::adopt(const QDBusConnection &bus, const Inhibition &taken)
{
    if (m_owner && *m_owner != taken.server) {
        // Its server went while the answer was on its way; the one now there is asked.
        if (m_wanted && !m_held && !m_owner->isEmpty())
            takeAgain(bus);
        return;
    }
    if (!m_wanted || (m_held && m_held->server == taken.server)) {
        giveBack(bus, taken);
        return;
    }
    m_held = taken;
    m_lost = false;
}

void PlasmaDoNotDisturbControl::giveBack(const QDBusConnection &bus, const Inhibition &taken)
{
    QDBusMessage call = QDBusMessage::createMethodCall(taken.server, path, interface, QStringLiteral("UnInhibit"));
    call << taken.cookie;
    bus.asyncCall(call, PlasmaBus::lateAnswerLimitMs);
}

QCoro::Task<> PlasmaDoNotDisturbControl::takeAgain(QDBusConnection bus)
{
    if (m_takingAgain || (m_owner && m_owner->isEmpty()))
        co_return;
    const QPointer<QDBusServiceWatcher> watcher(m_watcher.get());
    m_takingAgain = true;
    // Asked of that very server where it is known, so the number that comes back is its own.
    const QString asked = m_owner.value_or(service);
    qCInfo(lcPlasma) << "Do Not Disturb is taken again from the notification server" << asked;
    auto asking = inhibit(bus, asked, takeAgainLimit);
    const Attempt attempt = co_await asking;
    if (!watcher)
        co_return;
    m_takingAgain = false;
    if (attempt.taken) {
        adopt(bus, *attempt.taken);
        co_return;
    }
    qCInfo(lcPlasma) << "The notification server didn't take Do Not Disturb again:" << attempt.whyNot;
    if (!m_wanted || m_held)
        co_return;
    // A server that went meanwhile is no refusal: the one after it is asked.
    if (m_owner && *m_owner != asked && asked != service) {
        takeAgain(bus);
        co_return;
    }
    if (!attempt.noServer)
        m_lost = true;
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
        auto asking = inhibit(*bus, service, PlasmaBus::answerLimit);
        const Attempt attempt = co_await asking;
        if (!watcher)
            co_return;
        if (!attempt.taken) {
            m_wanted = wasWanted;
            throw couldNotChange(attempt.whyNot);
        }
        adopt(*bus, *attempt.taken);
        co_return;
    }
    // Nothing held: the server that held it has gone, and its inhibition with it.
    if (!m_held)
        co_return;
    const Inhibition held = *m_held;
    // Only ever to the server that gave the number: another may have given it to another program.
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
            if (control->m_wanted)
                control->takeAgain(bus);
        }(this, watcher, *bus, pending, held);
        throw couldNotChange(QStringLiteral("Plasma's notification server didn't answer."));
    }
    qCInfo(lcPlasma) << "The notification server refused to end an inhibition:" << reply->errorName();
    throw couldNotChange(whyNot(*reply));
}
