#pragma once

#include "platform/ChildSpawn.h"
#include "platform/ProcessRunner.h"
#include "platform/UserError.h"
#include "usage/AsyncSupport.h"

#include <QByteArray>
#include <QCoroTask>
#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>
#include <variant>

class Clock;
class QSocketNotifier;

// One running child the usage clients talk to.
class ProcessChannel
{
public:
    virtual ~ProcessChannel() = default;

    // Standard output, chunk by chunk in arrival order; one consumer.
    [[nodiscard]] virtual AsyncQueue<QByteArray> output() const = 0;
    // Whether the output ended because it reached its limit rather than with the child's.
    [[nodiscard]] virtual bool outputCut() const = 0;
    // Stops reading standard output for good: its read end is closed, so a child that
    // writes on gets EPIPE (or SIGPIPE), and the output ends at once, dropping what was
    // not taken yet. For a consumer that wants nothing more from the child.
    virtual void discardOutput() = 0;
    [[nodiscard]] virtual qint32 processIdentifier() const = 0;
    // The last bytes of standard error, as text.
    [[nodiscard]] virtual QString errorTail() const = 0;
    // Wakes its one consumer whenever standard error has grown since the last wake, so the
    // consumer can read errorTail() anew. At most one wake waits unread, so nobody needs to
    // read it; it ends with standard error.
    [[nodiscard]] virtual AsyncQueue<std::monostate> errorGrowth() const = 0;
    // Throws ChildProcess::WriteError after the child ended, or the pipe's error.
    virtual void write(const QByteArray &bytes) = 0;
    virtual void closeInput() = 0;
    // The child's status: its exit code, or the signal that ended it.
    virtual QCoro::Task<qint32> waitForExit() = 0;
    // Ends the child, escalating, and stops reading; the output ends when it returns.
    virtual QCoro::Task<> terminate() = 0;
};

// A child with its three streams on pipes. Standard output is passed on as raw chunks,
// at most outputLimit bytes of it over the child's life: the read that would pass the
// limit is dropped and the read end closed, so the chunks held never exceed the limit,
// whether or not anyone takes them (a consumer busy ending the child takes none).
// Standard error is kept as a tail of at most 8192 bytes, so a chatty child cannot grow
// memory through it either. Ending it escalates: its input is closed, and a child still there
// after 0.5 s gets SIGTERM, then SIGKILL a further 1 s later, on the given clock. When it
// exits, by itself or not, what it left in its process group gets SIGTERM, and SIGKILL
// 1 s later (on the event loop's clock) before the child is reaped.
//
// Driven by the main thread's event loop. Releasing the last reference to a child that
// is still running kills it at once.
class ChildProcess : public ProcessChannel, public std::enable_shared_from_this<ChildProcess>
{
public:
    static constexpr qsizetype outputLimit = ProcessRunner::outputLimit;
    static constexpr qsizetype errorTailLimit = 8192;
    static constexpr std::chrono::milliseconds inputGrace{500};
    static constexpr std::chrono::milliseconds terminateGrace{1000};
    static constexpr std::chrono::milliseconds killWait{1000};

    // A write after the child has ended, or one the pipe refused.
    class WriteError : public UserError
    {
    public:
        explicit WriteError(int errorCode = 0);
    };

    // Starts the child at once with exactly `environment`. Throws ProcessRunner::LaunchError.
    static std::shared_ptr<ChildProcess> start(Clock &clock, const QString &executable, const QStringList &arguments,
                                               const QMap<QString, QString> &environment);
    // start() with the reduced environment: the application's own, the executable's
    // folder first on PATH, and `extraEnvironment` over it.
    static std::shared_ptr<ChildProcess> launch(Clock &clock, const QString &executable, const QStringList &arguments,
                                                const QMap<QString, QString> &extraEnvironment);

    ~ChildProcess() override;
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    [[nodiscard]] AsyncQueue<QByteArray> output() const override { return m_output; }
    [[nodiscard]] bool outputCut() const override { return m_outputCut; }
    void discardOutput() override;
    [[nodiscard]] qint32 processIdentifier() const override { return m_pid; }
    [[nodiscard]] QString errorTail() const override;
    [[nodiscard]] AsyncQueue<std::monostate> errorGrowth() const override { return m_errorGrowth; }
    void write(const QByteArray &bytes) override;
    void closeInput() override;
    QCoro::Task<qint32> waitForExit() override;
    QCoro::Task<> terminate() override;

    [[nodiscard]] bool hasExited() const { return m_exit.isResolved(); }

private:
    ChildProcess(Clock &clock, SpawnedChild spawned);

    void readOutput();
    void stopOutput();
    void readError();
    void onExited();
    void stopReading();
    void signalGroup(int signal) const;
    // The status, or none when `limit` passes first.
    QCoro::Task<std::optional<qint32>> exitedWithin(std::chrono::milliseconds limit);

    Clock &m_clock;
    pid_t m_pid;
    UniqueFd m_exitFd;
    UniqueFd m_input;
    UniqueFd m_outputFd;
    UniqueFd m_errorFd;
    std::unique_ptr<QSocketNotifier> m_exitNotifier;
    std::unique_ptr<QSocketNotifier> m_outputNotifier;
    std::unique_ptr<QSocketNotifier> m_errorNotifier;
    AsyncQueue<QByteArray> m_output;
    qsizetype m_outputRead = 0;
    bool m_outputCut = false;
    AsyncResult<qint32> m_exit;
    QByteArray m_errorTail;
    AsyncQueue<std::monostate> m_errorGrowth;
};
