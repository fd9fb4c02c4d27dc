#include "usage/ChildProcess.h"

#include "platform/Clock.h"
#include "platform/ProcessRunner.h"
#include "usage/CLIEnvironment.h"
#include "usage/Logging.h"

#include <QObject>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Reaps a child that was killed when its owner let go of it, whenever it ends.
void reapWhenEnded(pid_t pid, UniqueFd exitFd)
{
    auto *notifier = new QSocketNotifier(exitFd.get(), QSocketNotifier::Read);
    auto fd = std::make_shared<UniqueFd>(std::move(exitFd));
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, pid, fd] {
        notifier->setEnabled(false);
        reapChild(pid);
        fd->reset();
        notifier->deleteLater();
    });
}

} // namespace

ChildProcess::WriteError::WriteError(int errorCode)
    : UserError(errorCode == 0 ? QStringLiteral("The CLI has already exited.")
                               : QStringLiteral("Couldn't write to the CLI: %1.").arg(qt_error_string(errorCode)))
{}

std::shared_ptr<ChildProcess> ChildProcess::start(Clock &clock, const QString &executable, const QStringList &arguments,
                                                  const QMap<QString, QString> &environment)
{
    SpawnedChild spawned;
    try {
        spawned = spawnChild(executable, arguments, environment, ChildInput::pipe);
    } catch (const SpawnError &error) {
        throw ProcessRunner::LaunchError(executable, error.errorCode);
    }
    return std::shared_ptr<ChildProcess>(new ChildProcess(clock, std::move(spawned)));
}

std::shared_ptr<ChildProcess> ChildProcess::launch(Clock &clock, const QString &executable,
                                                   const QStringList &arguments,
                                                   const QMap<QString, QString> &extraEnvironment)
{
    return start(clock, executable, arguments,
                 CLIEnvironment::make(CLIEnvironment::processEnvironment(), extraEnvironment,
                                      CLIEnvironment::directoryOf(executable)));
}

ChildProcess::ChildProcess(Clock &clock, SpawnedChild spawned)
    : m_clock(clock)
    , m_pid(spawned.pid)
    , m_exitFd(std::move(spawned.exit))
    , m_input(std::move(spawned.input))
    , m_outputFd(std::move(spawned.output))
    , m_errorFd(std::move(spawned.error))
{
    m_exitNotifier = std::make_unique<QSocketNotifier>(m_exitFd.get(), QSocketNotifier::Read);
    QObject::connect(m_exitNotifier.get(), &QSocketNotifier::activated, [this] { onExited(); });
    m_outputNotifier = std::make_unique<QSocketNotifier>(m_outputFd.get(), QSocketNotifier::Read);
    QObject::connect(m_outputNotifier.get(), &QSocketNotifier::activated, [this] { readOutput(); });
    m_errorNotifier = std::make_unique<QSocketNotifier>(m_errorFd.get(), QSocketNotifier::Read);
    QObject::connect(m_errorNotifier.get(), &QSocketNotifier::activated, [this] { readError(); });
}

ChildProcess::~ChildProcess()
{
    stopReading();
    if (!m_exit.isResolved()) {
        signalGroup(SIGKILL);
        m_exitNotifier->setEnabled(false);
        m_exitNotifier.reset();
        reapWhenEnded(m_pid, std::move(m_exitFd));
    }
}

void ChildProcess::readOutput()
{
    char buffer[64 * 1024];
    // A bounded number of reads per wake-up, so a writer that never pauses cannot keep
    // the event loop here; the notifier fires again for the rest.
    for (int reads = 0; reads < 16; ++reads) {
        const ssize_t count = ::read(m_outputFd.get(), buffer, sizeof buffer);
        if (count > 0) {
            if (count > outputLimit - m_outputRead) {
                // Nothing past the limit is held, not even while the child is being
                // ended: its next write fails instead.
                qCWarning(lcUsage, "A CLI wrote more than %lld bytes of output; no longer reading it.",
                          qlonglong(outputLimit));
                m_outputCut = true;
                stopOutput();
                m_output.close();
                return;
            }
            m_outputRead += count;
            m_output.push(QByteArray(buffer, count));
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // End of file, or a read error, which ends the stream just the same.
        stopOutput();
        m_output.close();
        return;
    }
}

void ChildProcess::stopOutput()
{
    if (m_outputNotifier)
        m_outputNotifier->setEnabled(false);
    m_outputFd.reset();
}

void ChildProcess::discardOutput()
{
    stopOutput();
    m_output.discard();
}

void ChildProcess::readError()
{
    char buffer[16 * 1024];
    bool grew = false;
    // Told once per wake-up, after everything there was has been read, and before the end.
    const auto tell = [&] {
        if (grew && m_errorGrowth.bufferedCount() == 0)
            m_errorGrowth.push({});
    };
    for (int reads = 0; reads < 16; ++reads) {
        const ssize_t count = ::read(m_errorFd.get(), buffer, sizeof buffer);
        if (count > 0) {
            m_errorTail.append(buffer, count);
            if (m_errorTail.size() > errorTailLimit)
                m_errorTail = m_errorTail.right(errorTailLimit);
            grew = true;
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        tell();
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        m_errorNotifier->setEnabled(false);
        m_errorFd.reset();
        m_errorGrowth.close();
        return;
    }
    tell();
}

void ChildProcess::onExited()
{
    m_exitNotifier->setEnabled(false);
    // What the child wrote to standard error before it ended is in the pipe by now: read
    // it before anyone hears of the exit, so a caller that reads the tail then sees it.
    if (m_errorFd.isValid())
        readError();
    // Whatever the CLI started and left behind (a helper it never waited for) ends with
    // it; the group is reaped once that is done, so no signal reaches a stranger.
    const qint32 status = exitStatusOf(m_pid);
    endGroupAndReap(m_pid, terminateGrace);
    m_exitFd.reset();
    m_exit.resolve(status);
}

void ChildProcess::stopReading()
{
    stopOutput();
    if (m_errorNotifier)
        m_errorNotifier->setEnabled(false);
    m_errorFd.reset();
    m_output.close();
    m_errorGrowth.close();
}

void ChildProcess::signalGroup(int signal) const
{
    // The group also holds what the child started, which may keep its pipes open; the
    // direct signal covers a child that left the group. Never sent once the child was
    // reaped, when its id may belong to someone else.
    if (m_exit.isResolved())
        return;
    if (::kill(-m_pid, signal) != 0)
        ::kill(m_pid, signal);
}

QString ChildProcess::errorTail() const
{
    return QString::fromUtf8(m_errorTail);
}

void ChildProcess::write(const QByteArray &bytes)
{
    if (m_exit.isResolved() || !m_input.isValid())
        throw WriteError();
    if (const int error = writeWithoutSigpipe(m_input.get(), bytes); error != 0)
        throw WriteError(error);
}

void ChildProcess::closeInput()
{
    m_input.reset();
}

QCoro::Task<qint32> ChildProcess::waitForExit()
{
    const AsyncResult<qint32> exit = m_exit;
    const qint32 status = co_await exit.wait();
    co_return status;
}

QCoro::Task<std::optional<qint32>> ChildProcess::exitedWithin(std::chrono::milliseconds limit)
{
    AsyncResult<std::optional<qint32>> first;
    m_exit.then([first](const qint32 &status) { first.resolve(status); });
    const Deadline deadline(m_clock, limit, [first] { first.resolve(std::nullopt); });
    const std::optional<qint32> status = co_await first.wait();
    co_return status;
}

QCoro::Task<> ChildProcess::terminate()
{
    // Whoever terminates keeps the child alive until the escalation is over.
    const std::shared_ptr<ChildProcess> self = shared_from_this();
    closeInput();
    auto graceful = exitedWithin(inputGrace);
    const std::optional<qint32> quit = co_await std::move(graceful);
    if (!quit) {
        signalGroup(SIGTERM);
        auto afterTerm = exitedWithin(terminateGrace);
        const std::optional<qint32> ended = co_await std::move(afterTerm);
        if (!ended) {
            signalGroup(SIGKILL);
            auto afterKill = exitedWithin(killWait);
            co_await std::move(afterKill);
        }
    }
    stopReading();
}
