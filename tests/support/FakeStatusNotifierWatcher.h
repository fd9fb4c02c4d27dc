#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QObject>
#include <QRegularExpression>
#include <QSemaphore>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <utility>

// A panel's StatusNotifier watcher and host on the test's private bus, on a connection of
// its own as a panel has: it comes and goes when the test says, records the items that
// register with it and who registered them, lists them in one of the forms real watchers
// use, drops them when the test says, and calls an item as a host does when the user
// clicks its icon.
class FakeStatusNotifierWatcher : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    static inline const QString serviceName = QStringLiteral("org.kde.StatusNotifierWatcher");
    static inline const QString objectPath = QStringLiteral("/StatusNotifierWatcher");
    static inline const QString itemPath = QStringLiteral("/StatusNotifierItem");

    // How an item is listed: by its bus name (the name it registered, or the connection it
    // registered from when it gave its path), that followed by its path (KDE's watcher), or
    // its connection's unique name, "@" and its path (GNOME's extension, for an item
    // registered by its path or its unique name).
    enum class Entries { busName, withPath, connectionAndPath };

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
    // Gives the name up, as a panel that stops does; the items it knew are forgotten, after
    // telling its listeners that each is dropped where `tellingItems` (GNOME's extension
    // turned off).
    void goAway(bool tellingItems = false)
    {
        if (!m_there)
            return;
        if (tellingItems) {
            for (const QString &entry : std::as_const(m_items))
                Q_EMIT StatusNotifierItemUnregistered(entry);
        }
        m_there = false;
        m_connection.unregisterService(serviceName);
        m_connection.unregisterObject(objectPath);
        m_items.clear();
    }

    void listAs(Entries entries) { m_entries = entries; }
    // The next `count` items registered are dropped `afterMilliseconds` later, as a host
    // that fails to read an item drops it; `tell`: with the watcher's signal, else silently.
    void dropNextRegistrations(int count, int afterMilliseconds, bool tell)
    {
        m_dropsLeft = count;
        m_dropAfter = afterMilliseconds;
        m_tellDrops = tell;
    }

    // Items registered by a bus name of their own are dropped as soon as they are read, as
    // GNOME's extension drops them the first launch of a session.
    void dropItemsRegisteredByName() { m_dropNamed = true; }

    [[nodiscard]] bool isHostRegistered() const { return m_there; }
    [[nodiscard]] QStringList items() const { return m_items; }
    // The unique names of the connections each registration came from, in order.
    [[nodiscard]] QStringList registrants() const { return m_registrants; }
    [[nodiscard]] static int protocolVersion() { return 0; }

    // A call to the item listed last, as the host makes it, on the item's object or
    // another of its objects (its menu); the caller waits for it to finish (the app
    // answers on the test's own thread).
    [[nodiscard]] QDBusPendingCall callItem(const QString &interface, const QString &method,
                                            const QVariantList &arguments,
                                            const QString &path = QStringLiteral("/StatusNotifierItem")) const
    {
        QString service = m_items.value(m_items.size() - 1);
        service = service.left(service.indexOf(QRegularExpression(QStringLiteral("[/@]"))));
        QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
        call.setArguments(arguments);
        return m_connection.asyncCall(call);
    }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString &service)
    {
        const QString sender = message().service();
        m_registrants.append(sender);
        const bool byPath = service.startsWith(QLatin1Char('/'));
        const QString busName = byPath ? sender : service;
        const QString path = byPath ? service : itemPath;
        const QString entry = m_entries == Entries::busName    ? busName
                              : m_entries == Entries::withPath ? busName + path
                                                               : sender + QLatin1Char('@') + path;
        if (m_items.contains(entry))
            return;
        m_items.append(entry);
        Q_EMIT StatusNotifierItemRegistered(entry);
        const bool dropNamed = m_dropNamed && !byPath;
        if (m_dropsLeft <= 0 && !dropNamed)
            return;
        if (!dropNamed)
            --m_dropsLeft;
        QTimer::singleShot(dropNamed ? 0 : m_dropAfter, this, [this, entry, tell = m_tellDrops || dropNamed] {
            if (!m_items.removeOne(entry) || !tell)
                return;
            Q_EMIT StatusNotifierItemUnregistered(entry);
        });
    }
    void RegisterStatusNotifierHost(const QString &) {}

Q_SIGNALS:
    void StatusNotifierHostRegistered();
    void StatusNotifierItemRegistered(const QString &service);
    void StatusNotifierItemUnregistered(const QString &service);

private:
    QDBusConnection m_connection;
    bool m_there = false;
    QStringList m_items;
    QStringList m_registrants;
    Entries m_entries = Entries::busName;
    int m_dropsLeft = 0;
    int m_dropAfter = 0;
    bool m_tellDrops = false;
    bool m_dropNamed = false;
};

// The fake watcher on a thread of its own, as a panel is a process of its own: it answers
// while the test's thread waits, and it can be held from answering at all for a while, as
// a shell busy under load is. What it is asked is answered once it is let go.
class FakeStatusNotifierWatcherThread
{
public:
    explicit FakeStatusNotifierWatcherThread(const QString &connectionName)
        : m_watcher(new FakeStatusNotifierWatcher(connectionName))
    {
        m_watcher->moveToThread(&m_thread);
        m_thread.start();
    }
    ~FakeStatusNotifierWatcherThread()
    {
        letGo();
        // Gone on its own thread, where the bus delivers to it.
        QMetaObject::invokeMethod(
            m_watcher, [watcher = m_watcher] { delete watcher; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    FakeStatusNotifierWatcherThread(const FakeStatusNotifierWatcherThread &) = delete;
    FakeStatusNotifierWatcherThread &operator=(const FakeStatusNotifierWatcherThread &) = delete;

    // Runs `step` with the watcher on its thread and returns what it returns; not while held.
    template <typename Step> auto run(Step step)
    {
        decltype(step(*m_watcher)) result{};
        QMetaObject::invokeMethod(
            m_watcher, [this, &step, &result] { result = step(*m_watcher); }, Qt::BlockingQueuedConnection);
        return result;
    }
    // The watcher answers nothing until letGo().
    void hold()
    {
        if (m_held)
            return;
        m_held = true;
        QMetaObject::invokeMethod(
            m_watcher, [this] { m_gate.acquire(); }, Qt::QueuedConnection);
    }
    void letGo()
    {
        if (!m_held)
            return;
        m_held = false;
        m_gate.release();
    }

private:
    QThread m_thread;
    FakeStatusNotifierWatcher *m_watcher;
    QSemaphore m_gate;
    bool m_held = false;
};
