#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QObject>
#include <QStringList>

#include <utility>

// A panel's StatusNotifier watcher and host on the test's private bus, on a connection of
// its own as a panel has: it comes and goes when the test says, records the items that
// register with it, and calls an item as a host does when the user clicks its icon.
class FakeStatusNotifierWatcher : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    static inline const QString serviceName = QStringLiteral("org.kde.StatusNotifierWatcher");
    static inline const QString objectPath = QStringLiteral("/StatusNotifierWatcher");

    explicit FakeStatusNotifierWatcher(const QString &connectionName)
        : m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName))
    {}
    ~FakeStatusNotifierWatcher() override { goAway(); }

    // Takes the watcher's name with a host registered, as a panel does when it starts.
    bool appear()
    {
        if (!m_connection.registerObject(objectPath, this,
                                         QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties |
                                             QDBusConnection::ExportAllSignals) ||
            !m_connection.registerService(serviceName))
            return false;
        m_there = true;
        Q_EMIT StatusNotifierHostRegistered();
        return true;
    }
    // Gives the name up, as a panel that stops does; the items it knew are forgotten.
    void goAway()
    {
        if (!m_there)
            return;
        m_there = false;
        m_connection.unregisterService(serviceName);
        m_connection.unregisterObject(objectPath);
        m_items.clear();
    }

    [[nodiscard]] bool isHostRegistered() const { return m_there; }
    [[nodiscard]] QStringList items() const { return m_items; }
    [[nodiscard]] static int protocolVersion() { return 0; }

    // A call to the item registered last, as the host makes it, on the item's object or
    // another of its objects (its menu); the caller waits for it to finish (the app
    // answers on the test's own thread).
    [[nodiscard]] QDBusPendingCall callItem(const QString &interface, const QString &method,
                                            const QVariantList &arguments,
                                            const QString &path = QStringLiteral("/StatusNotifierItem")) const
    {
        QDBusMessage call = QDBusMessage::createMethodCall(m_items.value(m_items.size() - 1), path, interface, method);
        call.setArguments(arguments);
        return m_connection.asyncCall(call);
    }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString &service) { m_items.append(service); }
    void RegisterStatusNotifierHost(const QString &) {}

Q_SIGNALS:
    void StatusNotifierHostRegistered();
    void StatusNotifierItemRegistered(const QString &service);

private:
    QDBusConnection m_connection;
    bool m_there = false;
    QStringList m_items;
};
