#include "platform/ChildSpawn.h"

#include "platform/ChildRegistry.h"

#include <QFile>
#include <QList>
#include <QScopeGuard>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

void UniqueFd::reset()
{
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
}

namespace {

// A null-terminated array of C strings that owns its bytes, as execve takes it.
class CStringArray
{
public:
    explicit CStringArray(QList<QByteArray> strings)
        : m_strings(std::move(strings))
    {
        m_pointers.reserve(m_strings.size() + 1);
        for (QByteArray &string : m_strings)
            m_pointers.push_back(string.data());
        m_pointers.push_back(nullptr);
    }
    CStringArray(const CStringArray &) = delete;
    CStringArray &operator=(const CStringArray &) = delete;

    [[nodiscard]] char *const *data() const { return m_pointers.data(); }

private:
    QList<QByteArray> m_strings;
    std::vector<char *> m_pointers;
};

std::pair<UniqueFd, UniqueFd> makePipe()
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        throw SpawnError{errno};
    return {UniqueFd(ends[0]), UniqueFd(ends[1])};
}

} // namespace

namespace {

// Whose a started process is: the application's, which ends it with everything it
// started, or the user's, which nothing of the application's ever ends.
enum class Owner { application, user };

// What the child does between fork and exec. Only async-signal-safe calls: the parent
// may have had other threads holding locks at the fork, and the child has none of them.
[[noreturn]] void becomeChild(Owner owner, pid_t parent, const int (&sources)[3], int report, const char *path,
                              char *const *argv, char *const *envp) noexcept
{
    // Blocked while the dispositions go back to their defaults, so no handler of the
    // application runs in the child; unblocked again just before exec.
    sigset_t allSignals;
    sigfillset(&allSignals);
    ::sigprocmask(SIG_SETMASK, &allSignals, nullptr);
    struct sigaction fallback {
    };
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal)
        ::sigaction(signal, &fallback, nullptr);

    if (owner == Owner::user) {
        // A session of its own: no group of ours to be signalled with, no terminal of
        // ours, and no death signal when the application ends.
        ::setsid();
    } else {
        ::setpgid(0, 0);
        // The kernel's guarantee for an end of the application that runs none of its code.
        // It fires when the thread that forked ends; a run is driven by that thread's event
        // loop, so a child outliving its thread has no owner left either.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The application may have died before the request was in place.
        if (::getppid() != parent)
            ::_exit(127);
    }

    bool connected = true;
    for (int target = 0; target < 3 && connected; ++target) {
        // dup2 onto itself keeps close-on-exec set, so clear it by hand then.
        if (sources[target] == target)
            connected = ::fcntl(target, F_SETFD, 0) == 0;
        else
            connected = ::dup2(sources[target], target) >= 0;
    }
    if (connected) {
        sigset_t noSignals;
        sigemptyset(&noSignals);
        ::sigprocmask(SIG_SETMASK, &noSignals, nullptr);
        ::execve(path, argv, envp);
    }

    const int error = errno;
    [[maybe_unused]] const ssize_t written = ::write(report, &error, sizeof error);
    ::_exit(127);
}

struct Started {
    pid_t pid = 0;
    UniqueFd exit;
};

// Forked by hand rather than with posix_spawn: the application's child asks for its
// parent-death signal before exec, which posix_spawn has no attribute for. The exec
// failure comes back through a close-on-exec pipe, so nothing is left running then either.
// `sources` become the child's standard input, output and error.
Started forkAndExec(Owner owner, const QString &launchPath, const QStringList &arguments,
                    const std::optional<QMap<QString, QString>> &environment, const int (&sources)[3])
{
    auto [reportRead, reportWrite] = makePipe();

    const QByteArray path = QFile::encodeName(launchPath);
    QList<QByteArray> argv{path};
    for (const QString &argument : arguments)
        argv.append(argument.toLocal8Bit());
    const CStringArray argvArray(std::move(argv));

    std::optional<CStringArray> envArray;
    if (environment) {
        QList<QByteArray> entries;
        for (auto it = environment->cbegin(); it != environment->cend(); ++it)
            entries.append(it.key().toLocal8Bit() + '=' + it.value().toLocal8Bit());
        envArray.emplace(std::move(entries));
    }

    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0)
        throw SpawnError{errno};
    if (pid == 0) {
        becomeChild(owner, parent, sources, reportWrite.get(), path.constData(), argvArray.data(),
                    envArray ? envArray->data() : environ);
    }
    if (owner == Owner::application) {
        // Listed before anything else can fail, so an end of the application from here on
        // ends the child too.
        ChildRegistry::remember(pid);
        // Also from the parent, so the group exists before anyone signals it. Never for
        // the user's: a group leader could not start a session of its own.
        ::setpgid(pid, pid);
    }
    reportWrite.reset();
    int execError = 0;
    ssize_t reported = 0;
    do {
        reported = ::read(reportRead.get(), &execError, sizeof execError);
    } while (reported < 0 && errno == EINTR);
    if (reported == sizeof execError) {
        ChildRegistry::forget(pid);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        throw SpawnError{execError};
    }

    // Through syscall(): older C libraries lack a usable pidfd_open() declaration.
    UniqueFd exit(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (!exit.isValid()) {
        const int openError = errno;
        // Only just started, the user's program too: a failed start leaves nothing running.
        ::kill(pid, SIGKILL);
        ChildRegistry::forget(pid);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        throw SpawnError{openError};
    }
    return {pid, std::move(exit)};
}

UniqueFd openDevNull()
{
    UniqueFd nothing(::open("/dev/null", O_RDWR | O_CLOEXEC));
    if (!nothing.isValid())
        throw SpawnError{errno};
    return nothing;
}

} // namespace

SpawnedChild spawnChild(const QString &launchPath, const QStringList &arguments,
                        const std::optional<QMap<QString, QString>> &environment, ChildInput input)
{
    auto [outputRead, outputWrite] = makePipe();
    auto [errorRead, errorWrite] = makePipe();
    UniqueFd inputRead;
    UniqueFd inputWrite;
    if (input == ChildInput::pipe) {
        std::tie(inputRead, inputWrite) = makePipe();
    } else {
        // Not the application's standard input: the child leads a background process
        // group, and one reading a terminal would be stopped by SIGTTIN.
        inputRead = openDevNull();
    }

    const int sources[3] = {inputRead.get(), outputWrite.get(), errorWrite.get()};
    Started started = forkAndExec(Owner::application, launchPath, arguments, environment, sources);
    ::fcntl(outputRead.get(), F_SETFL, O_NONBLOCK);
    ::fcntl(errorRead.get(), F_SETFL, O_NONBLOCK);
    // The child's ends close here, so the pipes reach end of file once the child and
    // whatever it started have closed theirs.
    return {started.pid, std::move(started.exit), std::move(inputWrite), std::move(outputRead), std::move(errorRead)};
}

UsersProgram spawnUsersProgram(const QString &launchPath, const QStringList &arguments)
{
    // Nothing of the application's to read from or write to, so nothing it closes can
    // end the program with SIGPIPE, and nothing it holds keeps the program waiting.
    const UniqueFd nothing = openDevNull();
    const int sources[3] = {nothing.get(), nothing.get(), nothing.get()};
    Started started = forkAndExec(Owner::user, launchPath, arguments, std::nullopt, sources);
    return {started.pid, std::move(started.exit)};
}

namespace {

// Where a child of ours stands, read without reaping it.
struct WaitState {
    enum { running, ended, gone } stage = gone;
    // The ended child's wait information, left for the reap.
    siginfo_t info{};
};

WaitState waitState(pid_t pid)
{
    WaitState state;
    int status = 0;
    do {
        status = ::waitid(P_PID, static_cast<id_t>(pid), &state.info, WEXITED | WNOHANG | WNOWAIT);
    } while (status != 0 && errno == EINTR);
    // No such child any more: something else reaped it, and its id may be anyone's now.
    if (status != 0)
        state.stage = WaitState::gone;
    else
        state.stage = state.info.si_pid == pid ? WaitState::ended : WaitState::running;
    return state;
}

} // namespace

qint32 reapChild(pid_t pid)
{
    const WaitState state = waitState(pid);
    if (state.stage == WaitState::running)
        return -1;
    // Unlisted before the reap, while the zombie still holds the id: once reaped, the
    // id may belong to someone else. One reaped elsewhere is unlisted all the same.
    ChildRegistry::forget(pid);
    if (state.stage == WaitState::gone)
        return -1;
    siginfo_t info{};
    int status = 0;
    do {
        status = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG);
    } while (status != 0 && errno == EINTR);
    // si_status is the exit status, or the signal number for a child a signal ended.
    if (status == 0 && info.si_pid == pid)
        return info.si_status;
    return -1;
}

qint32 exitStatusOf(pid_t pid)
{
    const WaitState state = waitState(pid);
    return state.stage == WaitState::ended ? state.info.si_status : -1;
}

void endGroupAndReap(pid_t pid, std::chrono::milliseconds grace)
{
    // Only while the child is an unreaped zombie of ours does its id name its group and
    // nobody else's. One that something else reaped sends nothing: it is unlisted and
    // that is all.
    if (waitState(pid).stage != WaitState::ended) {
        reapChild(pid);
        return;
    }
    // Only the group: the child itself has ended, and what moved out of the group is no
    // longer the child's to take along.
    ::kill(-pid, SIGTERM);
    QTimer::singleShot(grace, [pid] {
        if (waitState(pid).stage == WaitState::ended)
            ::kill(-pid, SIGKILL);
        reapChild(pid);
    });
}

int writeWithoutSigpipe(int fd, const QByteArray &bytes)
{
    // SIGPIPE is blocked for this thread while writing; one the write raised is taken
    // off the pending set before the mask is restored, unless one was pending before.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t pendingBefore;
    sigpending(&pendingBefore);
    const bool wasPending = sigismember(&pendingBefore, SIGPIPE) == 1;
    sigset_t oldMask;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &oldMask);

    int error = 0;
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (count >= 0) {
            written += count;
            continue;
        }
        if (errno == EINTR)
            continue;
        error = errno;
        break;
    }

    if (error == EPIPE && !wasPending) {
        const timespec zero{};
        while (::sigtimedwait(&pipeSignal, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    return error;
}
