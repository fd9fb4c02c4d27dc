#include "platform/linux/FreedesktopNotifications.h"

#include "platform/DBusSignals.h"
#include "platform/SessionBus.h"
#include "platform/linux/Logging.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QVariantMap>

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
const QString applicationName = QStringLiteral("Varnelo");
// Let the service decide how long the notification stays.
constexpr qint32 serverDefaultTimeout = -1;

} // namespace

FreedesktopNotifications::FreedesktopNotifications(std::optional<QDBusConnection> connection, QObject *parent)
    : QObject(parent)
    , m_connection(std::move(connection))
{
    // Subscribing waits for the bus's answer, so a bus still being reached is waited for first.
    if (!m_connection && SessionBus::isPending())
        subscribeOnceReached();
    else
        subscribe();
}

void FreedesktopNotifications::subscribe()
{
    DBusSignals::subscribe(connection(), service, path, interface, QStringLiteral("NotificationClosed"), this,
                           "onNotificationClosed(uint,uint)");
}

void FreedesktopNotifications::askCapabilities()
{
    // A post made while the bus is still being reached (at a busy login, for seconds) is
    // held until it answers, and shown then.
    if (!m_connection && SessionBus::isPending()) {
        askCapabilitiesOnceReached();
        return;
    }
    const QDBusMessage message =
        QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(connection().asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        const QDBusPendingReply<QStringList> reply = *finished;
        if (reply.isError()) {
            // Most likely no service yet: the held posts go out escaped (what a service
            // that reads markup shows as the text itself), and the next post asks again.
            m_capabilitiesAsked = false;
        } else {
            m_bodyMarkup = reply.value().contains(QStringLiteral("body-markup"));
        }
        for (const QString &identifier : std::exchange(m_awaitingCapabilities, {})) {
            const auto it = m_entries.find(identifier);
            if (it != m_entries.end()) {
                it->inFlight = false;
                sendPending(it);
            }
        }
    });
}

QCoro::Task<> FreedesktopNotifications::subscribeOnceReached()
{
    QPointer<FreedesktopNotifications> self(this);
    QCoro::Task<bool> settled = SessionBus::settled();
    const bool connected = co_await settled;
    if (self && connected)
        self->subscribe();
}

QCoro::Task<> FreedesktopNotifications::askCapabilitiesOnceReached()
{
    QPointer<FreedesktopNotifications> self(this);
    QCoro::Task<bool> settled = SessionBus::settled();
    co_await settled;
    if (self)
        self->askCapabilities();
}

QDBusConnection FreedesktopNotifications::connection() const
{
    return m_connection ? *m_connection : SessionBus::connection();
}

QCoro::Task<bool> FreedesktopNotifications::requestAuthorization()
{
    co_return true;
}

void FreedesktopNotifications::post(const QString &identifier, const QString &title, const QString &body)
{
    // Asked on the first post, not at start-up, when the bus may still be being reached.
    if (!m_capabilitiesAsked) {
        m_capabilitiesAsked = true;
        askCapabilities();
    }
    Entry &entry = m_entries[identifier];
    entry.closeWhenKnown = false;
    if (entry.inFlight) {
        entry.queued = std::make_pair(title, body);
        return;
    }
    // Whether the body is escaped depends on the answer, so nothing is sent before it.
    if (!m_bodyMarkup) {
        entry.inFlight = true;
        entry.queued = std::make_pair(title, body);
        m_awaitingCapabilities.append(identifier);
        return;
    }
    sendNotify(identifier, title, body);
}

void FreedesktopNotifications::remove(const QString &identifier)
{
    const auto it = m_entries.find(identifier);
    if (it == m_entries.end())
        return;
    it->queued.reset();
    if (it->inFlight) {
        it->closeWhenKnown = true;
        return;
    }
    const uint notificationID = it->notificationID;
    m_entries.erase(it);
    if (notificationID != 0)
        sendClose(notificationID);
}

std::optional<uint> FreedesktopNotifications::notificationID(const QString &identifier) const
{
    const auto it = m_entries.constFind(identifier);
    if (it == m_entries.cend() || it->inFlight || it->notificationID == 0)
        return std::nullopt;
    return it->notificationID;
}

void FreedesktopNotifications::sendNotify(const QString &identifier, const QString &title, const QString &body)
{
    Entry &entry = m_entries[identifier];
    entry.inFlight = true;
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    // A body comes from outside (a project's name, a commit message) and is plain text:
    // here, and only here, it is escaped where the service reads markup, so that it shows
    // as the very text it is.
    const QString shownBody = m_bodyMarkup.value_or(true) ? body.toHtmlEscaped() : body;
    message << applicationName << entry.notificationID << QString() << title << shownBody << QStringList()
            << QVariantMap() << serverDefaultTimeout;
    auto *watcher = new QDBusPendingCallWatcher(connection().asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, identifier](QDBusPendingCallWatcher *finished) { onNotifyFinished(identifier, finished); });
}

void FreedesktopNotifications::onNotifyFinished(const QString &identifier, QDBusPendingCallWatcher *watcher)
{
    watcher->deleteLater();
    const QDBusPendingReply<uint> reply = *watcher;
    const auto it = m_entries.find(identifier);
    if (it == m_entries.end())
        return;
    it->inFlight = false;
    if (reply.isError()) {
        qCInfo(lcNotifications) << "No notification shown:" << reply.error().message();
        it->notificationID = 0;
    } else {
        it->notificationID = reply.value();
    }
    sendPending(it);
}

void FreedesktopNotifications::sendPending(QHash<QString, Entry>::iterator it)
{
    const QString identifier = it.key();
    if (it->queued) {
        const auto [title, body] = *std::exchange(it->queued, std::nullopt);
        sendNotify(identifier, title, body);
    } else if (it->closeWhenKnown) {
        const uint notificationID = it->notificationID;
        m_entries.erase(it);
        if (notificationID != 0)
            sendClose(notificationID);
    }
}

void FreedesktopNotifications::sendClose(uint notificationID)
{
    const QDBusMessage message =
        QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("CloseNotification")) << notificationID;
    // A notification the service already dropped answers with an error; nothing to do about it.
    connection().asyncCall(message);
}

void FreedesktopNotifications::onNotificationClosed(uint notificationID, uint reason)
{
    // Forget a number the service has let go, so a later post starts a fresh notification.
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->notificationID == notificationID && !it->inFlight && !it->queued) {
            m_entries.erase(it);
            return;
        }
    }
}
