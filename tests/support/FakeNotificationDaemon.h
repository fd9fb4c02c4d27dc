#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <utility>

struct NotifyCall {
    QString appName;
    uint replacesID;
    QString icon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int timeout;
};

// A notification daemon on the test's private bus: records every call, numbers
// notifications as the desktop notification protocol does (a replaced one keeps its number),
// says what it reads through GetCapabilities (plain bodies unless the test says otherwise),
// and can hold its answer to Notify until the test lets it go.
class FakeNotificationDaemon : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    static inline const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
    static inline const QString connectionName = QStringLiteral("fake-daemon");

    explicit FakeNotificationDaemon(QDBusConnection connection)
        : m_connection(std::move(connection))
    {}

    // A daemon with a bus connection of its own, as a real one has, registered under the
    // service's name; null when the bus refused it. stop() takes it off the bus again.
    static std::unique_ptr<FakeNotificationDaemon> startOnItsOwnConnection()
    {
        auto connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
        if (!connection.isConnected())
            return nullptr;
        auto daemon = std::make_unique<FakeNotificationDaemon>(connection);
        if (!daemon->registerOnBus())
            return nullptr;
        return daemon;
    }

    static void stop(std::unique_ptr<FakeNotificationDaemon> &daemon)
    {
        if (daemon)
            daemon->unregisterFromBus();
        daemon.reset();
        QDBusConnection::disconnectFromBus(connectionName);
    }

    bool registerOnBus()
    {
        return m_connection.registerObject(objectPath, this, QDBusConnection::ExportAllSlots) &&
               m_connection.registerService(serviceName);
    }

    void unregisterFromBus()
    {
        m_connection.unregisterService(serviceName);
        m_connection.unregisterObject(objectPath);
    }

    void answerHeldCalls()
    {
        holdNotify = false;
        for (const auto &[message, id] : std::as_const(m_held))
            m_connection.send(message.createReply(QVariant::fromValue(id)));
        m_held.clear();
    }

    void closeFromServer(uint id)
    {
        QDBusMessage signal = QDBusMessage::createSignal(objectPath, serviceName, QStringLiteral("NotificationClosed"));
        signal << id << uint(2);
        m_connection.send(signal);
    }

    bool holdNotify = false;
    QStringList capabilities{QStringLiteral("body")};
    QList<NotifyCall> notifyCalls;
    QList<uint> closeCalls;

public Q_SLOTS:
    uint Notify(const QString &appName, uint replacesID, const QString &icon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int timeout)
    {
        notifyCalls.append({appName, replacesID, icon, summary, body, actions, hints, timeout});
        const uint id = replacesID != 0 ? replacesID : ++m_lastID;
        Q_EMIT notified();
        if (holdNotify) {
            setDelayedReply(true);
            m_held.append({message(), id});
            return 0;
        }
        return id;
    }

    void CloseNotification(uint id)
    {
        closeCalls.append(id);
        Q_EMIT closed();
    }

    QStringList GetCapabilities() { return capabilities; }

Q_SIGNALS:
    void notified();
    void closed();

private:
    QDBusConnection m_connection;
    uint m_lastID = 40;
    QList<std::pair<QDBusMessage, uint>> m_held;
};
