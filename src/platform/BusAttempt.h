#pragma once

#include <QCoroTask>
#include <QObject>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>

// One attempt to reach a message bus on a worker thread, told back to the GUI thread:
// the part the session and the system bus share. The worker runs `connect` once (it may
// wait as long as a silent bus makes it); its answer arrives on the GUI thread's event loop.
class BusAttempt : public QObject
{
    Q_OBJECT

public:
    // `noAnswer` is logged once when the attempt ends without a connection. Made on the
    // GUI thread and never destroyed, since the worker may still be waiting on a silent
    // bus when the process ends.
    explicit BusAttempt(const char *noAnswer);

    // Starts the attempt; later calls do nothing.
    void start(std::function<bool()> connect);
    // Whether the attempt has started and not yet ended.
    [[nodiscard]] bool isPending() const { return m_started && !m_ended; }
    [[nodiscard]] bool hasEnded() const { return m_ended; }
    [[nodiscard]] bool isConnected() const { return m_connected; }
    // Starts the attempt when needed and resolves once it has ended: whether it connected.
    QCoro::Task<bool> settled(std::function<bool()> connect);
    // settled(), waited for at most `limit`: none when the attempt has not ended by then.
    QCoro::Task<std::optional<bool>> settledWithin(std::function<bool()> connect, std::chrono::milliseconds limit);

Q_SIGNALS:
    void finished();

private:
    void finish(bool connected);

    const char *m_noAnswer;
    std::atomic_bool m_started{false};
    std::atomic_bool m_ended{false};
    bool m_connected = false;
};
