#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QStringList>

// A small org.freedesktop.ScreenSaver service that a test registers on its private
// session bus, on a connection of its own so that every call really crosses the bus.
// It keeps the holds it handed out and can refuse, or hold back its answer to, Inhibit.
// The service object carries the D-Bus call context; the adaptor answers through it.
class FakeScreenSaverService : public QObject, public QDBusContext
{
    Q_OBJECT

public:
    static inline const QString serviceName = QStringLiteral("org.freedesktop.ScreenSaver");

    FakeScreenSaverService();
    ~FakeScreenSaverService() override;

    // Registers the object and the name; false when the bus refused either.
    bool registerOnBus();
    void unregisterFromBus();

    // Inhibit calls as (application, reason), and the holds released, in call order.
    QList<QPair<QString, QString>> inhibitCalls;
    QList<uint> releasedHolds;
    QSet<uint> heldHolds;
    uint nextHold = 41;

    bool refuseInhibit = false;
    // Inhibit answers only when answerHeldInhibits() is called.
    bool holdInhibitReplies = false;
    void answerHeldInhibits();

    bool isActive = false;
    QList<bool> setActiveCalls;
    // SetActive fails with an error instead of answering.
    bool refuseSetActive = false;

private:
    friend class FakeScreenSaverAdaptor;
    QDBusConnection m_connection;
    QList<QPair<QDBusMessage, uint>> m_heldReplies;
};

class FakeScreenSaverAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    explicit FakeScreenSaverAdaptor(FakeScreenSaverService *service)
        : QDBusAbstractAdaptor(service)
        , m_service(service)
    {}

public Q_SLOTS:
    uint Inhibit(const QString &application, const QString &reason)
    {
        m_service->inhibitCalls.append({application, reason});
        if (m_service->refuseInhibit) {
            m_service->sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Inhibiting is not allowed"));
            return 0;
        }
        const uint hold = m_service->nextHold++;
        m_service->heldHolds.insert(hold);
        if (m_service->holdInhibitReplies) {
            m_service->setDelayedReply(true);
            m_service->m_heldReplies.append({m_service->message(), hold});
        }
        return hold;
    }

    void UnInhibit(uint hold)
    {
        m_service->releasedHolds.append(hold);
        m_service->heldHolds.remove(hold);
    }

    bool GetActive() { return m_service->isActive; }

    bool SetActive(bool active)
    {
        m_service->setActiveCalls.append(active);
        if (m_service->refuseSetActive) {
            m_service->sendErrorReply(QDBusError::NotSupported, QStringLiteral("No screen saver here"));
            return false;
        }
        m_service->isActive = active;
        return true;
    }

private:
    FakeScreenSaverService *m_service;
};

inline FakeScreenSaverService::FakeScreenSaverService()
    : m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-screensaver")))
{
    new FakeScreenSaverAdaptor(this);
}

inline FakeScreenSaverService::~FakeScreenSaverService()
{
    unregisterFromBus();
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-screensaver"));
}

inline bool FakeScreenSaverService::registerOnBus()
{
    return m_connection.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), this) &&
           m_connection.registerService(serviceName);
}

inline void FakeScreenSaverService::unregisterFromBus()
{
    m_connection.unregisterService(serviceName);
    m_connection.unregisterObject(QStringLiteral("/org/freedesktop/ScreenSaver"));
}

inline void FakeScreenSaverService::answerHeldInhibits()
{
    for (const auto &[call, hold] : std::as_const(m_heldReplies))
        m_connection.send(call.createReply(hold));
    m_heldReplies.clear();
}
