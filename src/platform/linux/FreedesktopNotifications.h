#pragma once

#include "platform/LocalNotifications.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QStringList>

#include <optional>
#include <utility>

class QDBusPendingCallWatcher;

// Notifications through the desktop's org.freedesktop.Notifications service on the
// session bus. The service gives each notification a number; this keeps the number
// per identifier so a repost replaces the shown one and a removal closes it. A bus
// without the service is not an error: the notification is dropped and logged.
class FreedesktopNotifications : public QObject, public LocalNotifications
{
    Q_OBJECT

public:
    // Without a connection, the shared session bus once it has been reached (SessionBus).
    explicit FreedesktopNotifications(std::optional<QDBusConnection> connection = std::nullopt,
                                      QObject *parent = nullptr);

    // The service has no permission of its own to ask for: showing is always allowed.
    QCoro::Task<bool> requestAuthorization() override;
    void post(const QString &identifier, const QString &title, const QString &body) override;
    void remove(const QString &identifier) override;

    // The service's number for the notification shown under `identifier`, once the service has answered.
    [[nodiscard]] std::optional<uint> notificationID(const QString &identifier) const;
    // Whether the service reads markup in a body, once it has said. It is asked on the
    // first post, which waits for the answer; a service that does not answer is sent
    // bodies escaped, as if it did.
    [[nodiscard]] std::optional<bool> readsBodyMarkup() const { return m_bodyMarkup; }

private Q_SLOTS:
    void onNotificationClosed(uint notificationID, uint reason);

private:
    // What is known of one identifier. While a Notify call is unanswered the number
    // is not known yet, so a newer post waits for it (to replace, not duplicate) and
    // a removal is carried out once it arrives.
    struct Entry {
        uint notificationID = 0;
        bool inFlight = false;
        std::optional<std::pair<QString, QString>> queued;
        bool closeWhenKnown = false;
    };

    void subscribe();
    void askCapabilities();
    QCoro::Task<> askCapabilitiesOnceReached();
    QCoro::Task<> subscribeOnceReached();
    [[nodiscard]] QDBusConnection connection() const;
    void sendNotify(const QString &identifier, const QString &title, const QString &body);
    void onNotifyFinished(const QString &identifier, QDBusPendingCallWatcher *watcher);
    // Once an entry has no call in flight: sends its queued post, or closes it if asked to.
    void sendPending(QHash<QString, Entry>::iterator it);
    void sendClose(uint notificationID);

    std::optional<QDBusConnection> m_connection;
    QHash<QString, Entry> m_entries;
    bool m_capabilitiesAsked = false;
    std::optional<bool> m_bodyMarkup;
    // Identifiers whose first post waits for the service to say whether it reads markup.
    QStringList m_awaitingCapabilities;
};
