#include "platform/ChildSpawn.h"

#include <QFile>
#include <QList>
#include <QScopeGuard>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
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

// posix_spawn returns the exec failure as its value (nothing is left running then),
// sets the new process group before the child runs a single instruction of its own,
// and passes exactly the environment given.
SpawnedChild spawnChild(const QString &launchPath, const QStringList &arguments,
                        const std::optional<QMap<QString, QString>> &environment, ChildInput input)
{
    auto [outputRead, outputWrite] = makePipe();
    auto [errorRead, errorWrite] = makePipe();
    UniqueFd inputRead;
    UniqueFd inputWrite;
    if (input == ChildInput::pipe)
        std::tie(inputRead, inputWrite) = makePipe();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const auto destroyActions = qScopeGuard([&actions] { posix_spawn_file_actions_destroy(&actions); });
    if (input == ChildInput::pipe) {
        posix_spawn_file_actions_adddup2(&actions, inputRead.get(), STDIN_FILENO);
    } else {
        // Not the application's standard input: the child leads a background process
        // group, and one reading a terminal would be stopped by SIGTTIN.
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&actions, outputWrite.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errorWrite.get(), STDERR_FILENO);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    const auto destroyAttributes = qScopeGuard([&attributes] { posix_spawnattr_destroy(&attributes); });
    // The child starts with no blocked signals and default handling for all of them,
    // whatever this process ignores or blocks (SIGPIPE, for one).
    sigset_t noSignals;
    sigemptyset(&noSignals);
    sigset_t allSignals;
    sigfillset(&allSignals);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    posix_spawnattr_setsigdefault(&attributes, &allSignals);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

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

    pid_t pid = 0;
    const int spawnError = ::posix_spawn(&pid, path.constData(), &actions, &attributes, argvArray.data(),
                                         envArray ? envArray->data() : environ);
    if (spawnError != 0)
        throw SpawnError{spawnError};

    // Through syscall(): older C libraries lack a usable pidfd_open() declaration.
    UniqueFd exit(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (!exit.isValid()) {
        const int openError = errno;
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        throw SpawnError{openError};
    }
    ::fcntl(outputRead.get(), F_SETFL, O_NONBLOCK);
    ::fcntl(errorRead.get(), F_SETFL, O_NONBLOCK);
    // The child's ends close here, so the pipes reach end of file once the child and
    // whatever it started have closed theirs.
    return {pid, std::move(exit), std::move(inputWrite), std::move(outputRead), std::move(errorRead)};
}

qint32 reapChild(pid_t pid)
{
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
