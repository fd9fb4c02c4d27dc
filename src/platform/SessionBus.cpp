#include "platform/SessionBus.h"

#include "platform/Logging.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <thread>

namespace {

// Lives on the GUI thread and tells it when the worker's attempt has ended.
class Attempt : public QObject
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
            qCInfo(lcSessionBus, "No session bus answered; the services on it are left out.");
        Q_EMIT finished();
    }

Q_SIGNALS:
    void finished();
};

Attempt &attempt()
{
    // Made on the first call, which is on the GUI thread; never destroyed, because the
    // worker may still be waiting on a silent bus when the process ends.
    static auto *instance = [] {
        auto *made = new Attempt;
        if (QCoreApplication *application = QCoreApplication::instance())
            made->moveToThread(application->thread());
        return made;
    }();
    return *instance;
}

} // namespace

void SessionBus::startConnecting()
{
    Attempt &state = attempt();
    if (state.started.exchange(true))
        return;
    QPointer<Attempt> target(&state);
    // Detached: a bus that never answers keeps this thread until Qt gives up on it,
    // and nothing at quit needs to wait for that.
    std::thread([target] {
        const bool connected = QDBusConnection::sessionBus().isConnected();
        QMetaObject::invokeMethod(
            target.data(),
            [target, connected] {
                if (target)
                    target->finish(connected);
            },
            Qt::QueuedConnection);
    }).detach();
}

bool SessionBus::isPending()
{
    const Attempt &state = attempt();
    return state.started && !state.ended;
}

QCoro::Task<bool> SessionBus::settled()
{
    startConnecting();
    Attempt &state = attempt();
    if (!state.ended) {
        auto finished = qCoro(&state, &Attempt::finished);
        co_await finished;
    }
    co_return state.connected;
}

QDBusConnection SessionBus::connection()
{
    if (!isPending())
        return QDBusConnection::sessionBus();
    // A name no connection was ever made under: not connected, and every call on it fails at once.
    return QDBusConnection(QStringLiteral("varnelo-session-bus-pending"));
}

#include "SessionBus.moc"
