/*
 * Runs one blocking bus connect on a detached thread and posts its result back to this object's
 * thread. There finish() records the result and emits finished(). settled() and settledWithin()
 * start the attempt when needed and wait on that signal.
 */
#include "platform/BusAttempt.h"

#include "platform/Logging.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QPointer>

#include <thread>

BusAttempt::BusAttempt(const char *noAnswer)
    : m_noAnswer(noAnswer)
{
    if (QCoreApplication *application = QCoreApplication::instance())
        moveToThread(application->thread());
}

void BusAttempt::start(std::function<bool()> connect)
{
    // The atomic exchange lets only the first caller, on any thread, launch a worker.
    if (m_started.exchange(true))
        return;
    QPointer<BusAttempt> target(this);
    // Detached: nothing at quit needs to wait for a silent bus to give up.
    std::thread([target, connect = std::move(connect)] {
        const bool connected = connect();
        QMetaObject::invokeMethod(
            target.data(),
            [target, connected] {
                // The QPointer check skips recording the result if this object is gone by the time
                // the queued call runs.
                if (target)
                    target->finish(connected);
            },
            Qt::QueuedConnection);
    }).detach();
}

QCoro::Task<bool> BusAttempt::settled(std::function<bool()> connect)
{
    start(std::move(connect));
    if (!m_ended) {
        auto ended = qCoro(this, &BusAttempt::finished);
        co_await ended;
    }
    co_return m_connected;
}

QCoro::Task<std::optional<bool>> BusAttempt::settledWithin(std::function<bool()> connect,
                                                           std::chrono::milliseconds limit)
{
    start(std::move(connect));
    if (!m_ended) {
        auto ended = qCoro(this, &BusAttempt::finished, limit);
        co_await ended;
        // The timed wait also returns on timeout, so m_ended tells which of the two happened.
        if (!m_ended)
            co_return std::nullopt;
    }
    co_return m_connected;
}

void BusAttempt::finish(bool connected)
{
    m_connected = connected;
    m_ended = true;
    if (!connected)
        qCInfo(lcSessionBus, "%s", m_noAnswer);
    Q_EMIT finished();
}
