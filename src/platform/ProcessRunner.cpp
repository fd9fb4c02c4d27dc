#include "platform/ProcessRunner.h"

#include "platform/ChildRegistry.h"
#include "platform/ChildSpawn.h"
#include "platform/Logging.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QScopeGuard>
#include <QSet>
#include <QSocketNotifier>
#include <QStringDecoder>

#include <cerrno>
#include <coroutine>
#include <csignal>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// How long the child's process group has to end after SIGTERM before it gets SIGKILL.
constexpr std::chrono::milliseconds terminationGrace = ProcessRunner::terminationGrace;
// How long to wait for the exit of a child sent SIGKILL. One stuck in the kernel
// may take longer; the run then fails anyway and the child is reaped whenever it ends.
constexpr auto killWait = 1s;
// How long, after the child exited by itself, to go on reading pipes that a
// process it started still holds open. What arrived by then is the output.
constexpr auto drainLimit = 1s;

QString lastPathComponent(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path.section(QLatin1Char('/'), -1);
}

QString decodeUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    return decoder.hasError() ? QString() : text;
}

// Starts the child with its input on /dev/null and both output streams on pipes.
SpawnedChild startChild(const QString &launchPath, const QStringList &arguments,
                        const std::optional<QMap<QString, QString>> &environment)
{
    try {
        return spawnChild(launchPath, arguments, environment, ChildInput::devNull);
    } catch (const SpawnError &error) {
        throw ProcessRunner::LaunchError(launchPath, error.errorCode);
    }
}

// The group signal also reaches what the child started and may still hold the
// pipes; the direct signal covers a child that moved itself out of the group.
void signalGroup(pid_t pid, int signal)
{
    if (::kill(-pid, signal) != 0)
        ::kill(pid, signal);
}

// One child from its start until it is reaped. It lives on the thread that started
// it and is driven by that thread's event loop through four descriptors: the two
// output pipes, a pidfd that becomes readable when the child exits, and a timerfd
// on CLOCK_BOOTTIME (a monotonic clock that keeps counting while the machine
// sleeps) for the limit and the waits after it.
//
// It decides the run's outcome once, resumes the awaiting coroutine from its own
// event, and deletes itself when the outcome has been taken and the child reaped;
// a child that outlives its run (stuck after SIGKILL) is still reaped later.
class ChildProcess : public QObject
{
public:
    enum class Ending { exited, timedOut, cancelled, outputTooLarge };
    struct Decision {
        Ending ending = Ending::exited;
        ProcessResult result;
    };

    struct Awaiter {
        ChildProcess *child;
        [[nodiscard]] bool await_ready() const noexcept { return child->m_phase == Phase::decided; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { child->m_waiter = waiter; }
        Decision await_resume() { return child->take(); }
    };

    // Throws LaunchError; on return the child runs and the limit counts.
    static ChildProcess *start(const QString &launchPath, const QStringList &arguments,
                               const std::optional<QMap<QString, QString>> &environment,
                               std::chrono::milliseconds timeout, const CancellationToken &cancellation)
    {
        UniqueFd timer(::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC));
        if (!timer.isValid())
            throw ProcessRunner::LaunchError(launchPath, errno);
        SpawnedChild spawned = startChild(launchPath, arguments, environment);
        auto *child = new ChildProcess(lastPathComponent(launchPath), std::move(spawned), std::move(timer));
        child->arm(timeout);
        cancellation.onCancelled(child, [child] { child->onCancelled(); });
        return child;
    }

    Awaiter decision() { return Awaiter{this}; }

private:
    enum class Phase {
        running,     // waiting for the exit, the limit or a cancel
        draining,    // exited by itself; reading what is left in the pipes
        terminating, // SIGTERM sent to the group
        killing,     // SIGKILL sent to the group
        decided,     // outcome fixed; only the reaping may be left
    };

    struct Stream {
        UniqueFd fd;
        QByteArray bytes;
        std::unique_ptr<QSocketNotifier> notifier;
    };

    ChildProcess(QString toolName, SpawnedChild spawned, UniqueFd timer)
        : m_toolName(std::move(toolName))
        , m_pid(spawned.pid)
        , m_exitFd(std::move(spawned.exit))
        , m_timerFd(std::move(timer))
    {
        m_output.fd = std::move(spawned.output);
        m_error.fd = std::move(spawned.error);
        watch(m_output);
        watch(m_error);
        m_exitNotifier = std::make_unique<QSocketNotifier>(m_exitFd.get(), QSocketNotifier::Read);
        connect(m_exitNotifier.get(), &QSocketNotifier::activated, this, [this] { onExited(); });
        m_timerNotifier = std::make_unique<QSocketNotifier>(m_timerFd.get(), QSocketNotifier::Read);
        connect(m_timerNotifier.get(), &QSocketNotifier::activated, this, [this] { onTimer(); });
    }

private:
    void watch(Stream &stream)
    {
        stream.notifier = std::make_unique<QSocketNotifier>(stream.fd.get(), QSocketNotifier::Read);
        connect(stream.notifier.get(), &QSocketNotifier::activated, this, [this, &stream] { onReadable(stream); });
    }

    void arm(std::chrono::nanoseconds delay)
    {
        // A zero value would disarm the timer rather than fire it at once.
        delay = std::max(delay, std::chrono::nanoseconds(1));
        itimerspec spec{};
        spec.it_value.tv_sec = static_cast<time_t>(std::chrono::duration_cast<std::chrono::seconds>(delay).count());
        spec.it_value.tv_nsec = static_cast<long>((delay % 1s).count());
        ::timerfd_settime(m_timerFd.get(), 0, &spec, nullptr);
    }

    void onReadable(Stream &stream)
    {
        char buffer[64 * 1024];
        // A bounded number of reads per wake-up, so a writer that never pauses cannot
        // keep the event loop here; the notifier fires again for the rest.
        for (int reads = 0; reads < 16; ++reads) {
            const ssize_t count = ::read(stream.fd.get(), buffer, sizeof buffer);
            if (count > 0) {
                stream.bytes.append(buffer, count);
                if (stream.bytes.size() > ProcessRunner::outputLimit) {
                    onOutputTooLarge();
                    return;
                }
                continue;
            }
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            // End of file, or a read error, which ends the stream just the same.
            close(stream);
            finishIfSettled();
            return;
        }
    }

    void onExited()
    {
        m_exitNotifier->setEnabled(false);
        switch (m_phase) {
        case Phase::running:
            reap();
            m_phase = Phase::draining;
            arm(drainLimit);
            finishIfSettled();
            break;
        case Phase::terminating:
            // Left unreaped for now: while the zombie exists its id cannot be reused,
            // so a SIGKILL to the group still reaches only what this child started.
            m_exited = true;
            finishIfSettled();
            break;
        case Phase::killing:
            reap();
            decide(m_ending);
            break;
        case Phase::decided:
            reap();
            deleteIfDone();
            break;
        case Phase::draining:
            break;
        }
    }

    void onTimer()
    {
        std::uint64_t expirations = 0;
        // Re-arming clears a pending expiry; a notification already on its way for
        // it finds nothing to read and is ignored.
        if (::read(m_timerFd.get(), &expirations, sizeof expirations) != sizeof expirations)
            return;
        switch (m_phase) {
        case Phase::running:
            qCWarning(lcProcessRunner, "%s didn't respond within its limit; terminating it.", qPrintable(m_toolName));
            stop(Ending::timedOut);
            break;
        case Phase::draining:
            // A process the child started still holds a pipe open.
            qCInfo(lcProcessRunner, "%s exited; not waiting any longer for its pipes to close.",
                   qPrintable(m_toolName));
            decide(Ending::exited);
            break;
        case Phase::terminating:
            qCWarning(lcProcessRunner, "%s didn't end after SIGTERM; killing its process group.",
                      qPrintable(m_toolName));
            signalGroup(SIGKILL);
            if (m_exited) {
                reap();
                decide(m_ending);
            } else {
                m_phase = Phase::killing;
                arm(killWait);
            }
            break;
        case Phase::killing:
            qCWarning(lcProcessRunner, "%s didn't end after SIGKILL; it is reaped whenever it ends.",
                      qPrintable(m_toolName));
            decide(m_ending);
            break;
        case Phase::decided:
            break;
        }
    }

    void onCancelled()
    {
        switch (m_phase) {
        case Phase::running:
            stop(Ending::cancelled);
            break;
        case Phase::draining:
            decide(Ending::cancelled);
            break;
        case Phase::terminating:
        case Phase::killing:
            // The caller no longer wants any outcome, not even a timeout to show.
            m_ending = Ending::cancelled;
            break;
        case Phase::decided:
            break;
        }
    }

    // What the child wrote is dropped and it is stopped like one past its limit:
    // output this large is no answer any caller can use.
    void onOutputTooLarge()
    {
        qCWarning(lcProcessRunner, "%s wrote more output than a run may hold; stopping it.", qPrintable(m_toolName));
        close(m_output);
        close(m_error);
        m_output.bytes = {};
        m_error.bytes = {};
        switch (m_phase) {
        case Phase::running:
            stop(Ending::outputTooLarge);
            finishIfSettled();
            break;
        case Phase::draining:
            decide(Ending::outputTooLarge);
            break;
        case Phase::terminating:
        case Phase::killing:
        case Phase::decided:
            break;
        }
    }

    void stop(Ending ending)
    {
        m_ending = ending;
        m_phase = Phase::terminating;
        signalGroup(SIGTERM);
        arm(terminationGrace);
    }

    void signalGroup(int signal) const { ::signalGroup(m_pid, signal); }

    void finishIfSettled()
    {
        const bool pipesClosed = !m_output.fd.isValid() && !m_error.fd.isValid();
        if (!pipesClosed)
            return;
        if (m_phase == Phase::draining) {
            decide(Ending::exited);
        } else if (m_phase == Phase::terminating && m_exited) {
            reap();
            decide(m_ending);
        }
    }

    // What the child started and left in its group ends with it, and only then is the
    // child reaped.
    void reap()
    {
        m_exitCode = exitStatusOf(m_pid);
        endGroupAndReap(m_pid, terminationGrace);
        if (m_exitCode < 0)
            qCWarning(lcProcessRunner, "Couldn't collect the exit status of %s", qPrintable(m_toolName));
        m_reaped = true;
        m_exitNotifier->setEnabled(false);
        m_exitFd.reset();
    }

    void close(Stream &stream)
    {
        if (stream.notifier)
            stream.notifier->setEnabled(false);
        stream.fd.reset();
    }

    void decide(Ending ending)
    {
        m_phase = Phase::decided;
        m_timerNotifier->setEnabled(false);
        m_timerFd.reset();
        m_decision.ending = ending;
        if (ending == Ending::exited)
            m_decision.result = ProcessResult{m_exitCode, decodeUtf8(m_output.bytes), decodeUtf8(m_error.bytes)};
        // Closing the pipes ends any writer still holding them with SIGPIPE instead
        // of leaving it blocked on a full pipe.
        close(m_output);
        close(m_error);
        m_output.bytes = {};
        m_error.bytes = {};
        // Resumed from an event of its own, so the caller's code never runs inside
        // this object's handlers.
        if (m_waiter)
            QMetaObject::invokeMethod(
                this, [this] { std::exchange(m_waiter, {}).resume(); }, Qt::QueuedConnection);
    }

    Decision take()
    {
        m_taken = true;
        Decision decision = std::move(m_decision);
        deleteIfDone();
        return decision;
    }

    void deleteIfDone()
    {
        if (m_taken && m_reaped)
            deleteLater();
    }

    QString m_toolName;
    pid_t m_pid;
    UniqueFd m_exitFd;
    UniqueFd m_timerFd;
    Stream m_output;
    Stream m_error;
    // Declared after the descriptors they watch, so they are destroyed first.
    std::unique_ptr<QSocketNotifier> m_exitNotifier;
    std::unique_ptr<QSocketNotifier> m_timerNotifier;

    Phase m_phase = Phase::running;
    Ending m_ending = Ending::exited;
    bool m_exited = false;
    bool m_reaped = false;
    bool m_taken = false;
    qint32 m_exitCode = 0;
    Decision m_decision;
    std::coroutine_handle<> m_waiter;
};

// The exit of a program started for the user: only watched, never ended. It lives on the
// thread that started it, resumes the awaiting coroutine from an event of its own once
// the program is reaped, and deletes itself when the status has been taken. An
// application that quits first leaves the program running.
class UsersProgramExit : public QObject
{
public:
    struct Awaiter {
        UsersProgramExit *exit;
        [[nodiscard]] bool await_ready() const noexcept { return exit->m_status.has_value(); }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { exit->m_waiter = waiter; }
        qint32 await_resume()
        {
            const qint32 status = *exit->m_status;
            exit->deleteLater();
            return status;
        }
    };

    UsersProgramExit(QString toolName, UsersProgram program)
        : m_toolName(std::move(toolName))
        , m_pid(program.pid)
        , m_exitFd(std::move(program.exit))
        , m_notifier(m_exitFd.get(), QSocketNotifier::Read)
    {
        connect(&m_notifier, &QSocketNotifier::activated, this, [this] { onExited(); });
    }

    Awaiter status() { return Awaiter{this}; }

private:
    void onExited()
    {
        m_notifier.setEnabled(false);
        m_status = reapChild(m_pid);
        if (*m_status < 0)
            qCWarning(lcProcessRunner, "Couldn't collect the exit status of %s", qPrintable(m_toolName));
        if (m_waiter)
            QMetaObject::invokeMethod(
                this, [this] { std::exchange(m_waiter, {}).resume(); }, Qt::QueuedConnection);
    }

    QString m_toolName;
    pid_t m_pid;
    UniqueFd m_exitFd;
    // Declared after the descriptor it watches, so it is destroyed first.
    QSocketNotifier m_notifier;
    std::optional<qint32> m_status;
    std::coroutine_handle<> m_waiter;
};

} // namespace

namespace {

QMutex launchObserverMutex;
ProcessRunner::LaunchObserver launchObserver;

void reportLaunch(const ProcessRunner::Launch &launch)
{
    ProcessRunner::LaunchObserver observer;
    {
        const QMutexLocker lock(&launchObserverMutex);
        observer = launchObserver;
    }
    if (observer)
        observer(launch);
}

// A tool that is not installed is an expected condition (no NetworkManager, no lsof):
// said once per tool, at debug level. Any other failure to start is a warning.
void reportLaunchFailure(const ProcessRunner::LaunchError &error)
{
    if (error.errorCode() != ENOENT) {
        qCWarning(lcProcessRunner, "%s", error.what());
        return;
    }
    static QMutex mutex;
    static QSet<QString> missing;
    const QMutexLocker lock(&mutex);
    if (missing.contains(error.launchPath()))
        return;
    missing.insert(error.launchPath());
    qCDebug(lcProcessRunner, "%s", error.what());
}

} // namespace

void ProcessRunner::setLaunchObserver(LaunchObserver observer)
{
    const QMutexLocker lock(&launchObserverMutex);
    launchObserver = std::move(observer);
}

void ProcessRunner::endAllChildren(std::chrono::milliseconds grace)
{
    if (const int running = ChildRegistry::count(); running > 0)
        qCInfo(lcProcessRunner, "Ending %d running child process(es) before quitting.", running);
    ChildRegistry::endAll(grace);
}

ProcessRunner::TimeoutError::TimeoutError(QString launchPath, std::chrono::milliseconds timeout)
    : UserError(QStringLiteral("%1 didn't respond within %2 seconds.")
                    .arg(lastPathComponent(launchPath))
                    .arg(std::chrono::duration_cast<std::chrono::seconds>(timeout).count()))
    , m_launchPath(std::move(launchPath))
    , m_timeout(timeout)
{}

ProcessRunner::OutputLimitError::OutputLimitError(QString launchPath)
    : UserError(QStringLiteral("%1 wrote more than %2 MB of output; it was stopped.")
                    .arg(lastPathComponent(launchPath))
                    .arg(ProcessRunner::outputLimit / (1024 * 1024)))
    , m_launchPath(std::move(launchPath))
{}

ProcessRunner::LaunchError::LaunchError(QString launchPath, int errorCode)
    : UserError(QStringLiteral("Couldn't start %1: %2.").arg(lastPathComponent(launchPath), qt_error_string(errorCode)))
    , m_launchPath(std::move(launchPath))
    , m_errorCode(errorCode)
{}

QCoro::Task<ProcessResult> ProcessRunner::run(QString launchPath, QStringList arguments,
                                              std::optional<QMap<QString, QString>> environment,
                                              std::chrono::milliseconds timeout, CancellationToken cancellation)
{
    cancellation.throwIfCancelled();
    reportLaunch(Launch{launchPath, arguments, timeout, terminationGrace});
    ChildProcess *child = nullptr;
    try {
        child = ChildProcess::start(launchPath, arguments, environment, timeout, cancellation);
    } catch (const LaunchError &error) {
        reportLaunchFailure(error);
        throw;
    }
    ChildProcess::Decision decision = co_await child->decision();
    switch (decision.ending) {
    case ChildProcess::Ending::exited:
        co_return std::move(decision.result);
    case ChildProcess::Ending::timedOut:
        throw TimeoutError(launchPath, timeout);
    case ChildProcess::Ending::cancelled:
        throw CancelledError();
    case ChildProcess::Ending::outputTooLarge:
        throw OutputLimitError(launchPath);
    }
    Q_UNREACHABLE();
}

QCoro::Task<qint32> ProcessRunner::launchForTheUser(QString launchPath, QStringList arguments)
{
    UsersProgramExit *exit = nullptr;
    try {
        exit = new UsersProgramExit(lastPathComponent(launchPath), spawnUsersProgram(launchPath, arguments));
    } catch (const SpawnError &error) {
        const LaunchError launchError(launchPath, error.errorCode);
        reportLaunchFailure(launchError);
        throw launchError;
    }
    const qint32 status = co_await exit->status();
    co_return status;
}
