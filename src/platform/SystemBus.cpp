#include "platform/SystemBus.h"

#include "platform/Logging.h"
#include "platform/SessionBus.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QObject>
#include <QPointer>
#include <gio/gio.h>

#include <atomic>
#include <thread>

namespace {

// Lives on the GUI thread and tells it when the worker's attempt has ended.
class SystemAttempt : public QObject
{
    Q_OBJECT

public:
    std::atomic_bool started{false};
    std::atomic_bool ended{false};
    bool connected = false;

    void finish(bool isConnected)
    {
        connected = isConnected;
        ended = true;
        if (!connected)
            qCInfo(lcSessionBus, "No system bus answered; logind's lock triggers are left out.");
        Q_EMIT finished();
    }

Q_SIGNALS:
    void finished();
};

SystemAttempt &attempt()
{
    // Never destroyed: the worker may still be waiting on a silent bus when the process ends.
    static auto *instance = [] {
        auto *made = new SystemAttempt;
        if (QCoreApplication *application = QCoreApplication::instance())
            made->moveToThread(application->thread());
        return made;
    }();
    return *instance;
}

// Where the system bus is: DBUS_SYSTEM_BUS_ADDRESS, else the well-known socket.
QByteArray systemBusAddress()
{
    gchar *address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
    const QByteArray found(address);
    g_free(address);
    return found;
}

} // namespace

void SystemBus::startConnecting()
{
    SystemAttempt &state = attempt();
    if (state.started.exchange(true))
        return;
    QPointer<SystemAttempt> target(&state);
    // Detached: nothing at quit needs to wait for a silent bus to give up.
    std::thread([target] {
        const QByteArray address = systemBusAddress();
        // Qt is asked only once the bus has answered on a connection of our own, so its
        // connection thread never waits on a silent bus.
        const bool connected = !address.isEmpty() && SessionBus::answersWithin(address, answerLimit) &&
                               QDBusConnection::systemBus().isConnected();
        QMetaObject::invokeMethod(
            target.data(),
            [target, connected] {
                if (target)
                    target->finish(connected);
            },
            Qt::QueuedConnection);
    }).detach();
}

bool SystemBus::isPending()
{
    const SystemAttempt &state = attempt();
    return state.started && !state.ended;
}

QCoro::Task<bool> SystemBus::settled()
{
    startConnecting();
    SystemAttempt &state = attempt();
    if (!state.ended) {
        auto finished = qCoro(&state, &SystemAttempt::finished);
        co_await finished;
    }
    co_return state.connected;
}

QDBusConnection SystemBus::connection()
{
    const SystemAttempt &state = attempt();
    if (state.ended && state.connected)
        return QDBusConnection::systemBus();
    // A name no connection was ever made under: not connected, and every call on it fails at once.
    return QDBusConnection(QStringLiteral("varnelo-system-bus-pending"));
}

#include "SystemBus.moc"
