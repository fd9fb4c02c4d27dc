#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <utility>

#include <sys/types.h>

// An owned file descriptor, closed when the owner goes.
class UniqueFd
{
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd)
        : m_fd(fd)
    {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd &&other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {}
    UniqueFd &operator=(UniqueFd &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;

    [[nodiscard]] int get() const { return m_fd; }
    [[nodiscard]] bool isValid() const { return m_fd >= 0; }
    void reset();

private:
    int m_fd = -1;
};

// A child started with its output streams on pipes, and a pidfd that becomes readable
// when it exits. The reading ends are non-blocking; the child is not yet reaped.
struct SpawnedChild {
    pid_t pid = 0;
    UniqueFd exit;
    // The writing end of the child's standard input; invalid when the child got /dev/null.
    UniqueFd input;
    UniqueFd output;
    UniqueFd error;
};

// Where a spawned child's standard input comes from.
enum class ChildInput { devNull, pipe };

// Starts `launchPath` (never looked up in a search path) with `arguments` exactly as
// given and, when given, exactly `environment` (else the application's). Every pipe end
// is created close-on-exec, so another child started at the same time never inherits
// one and keeps it open. The child leads a process group of its own, starts with
// default signal handling and no blocked signals, and gets SIGKILL from the kernel when
// this process dies. Its group is listed in ChildRegistry until reapChild() reaps it.
//
// Throws SpawnError (errno) when the child cannot be started; nothing is left running then.
SpawnedChild spawnChild(const QString &launchPath, const QStringList &arguments,
                        const std::optional<QMap<QString, QString>> &environment, ChildInput input);

// A program started for the user (a mail client through xdg-email, say), and a pidfd
// that becomes readable when it exits; not yet reaped.
struct UsersProgram {
    pid_t pid = 0;
    UniqueFd exit;
};

// Starts `launchPath` with `arguments` and the application's environment as the user's
// own from its first instruction: standard input, output and error on /dev/null, a
// session of its own (so no signal to a group of the application's reaches it, nor its
// terminal's hang-up), no parent-death signal and no listing in ChildRegistry, so neither
// the quit steps, the guard nor the kernel end it, or what it starts, with the
// application. Reap it with reapChild() once it exits.
//
// Throws SpawnError (errno) when it cannot be started; nothing is left running then.
UsersProgram spawnUsersProgram(const QString &launchPath, const QStringList &arguments);

struct SpawnError {
    int errorCode = 0;
};

// Collects the exit status of a child that has ended (and drops it from ChildRegistry), without blocking: the exit
// code, or the number of the signal that ended it; -1 when there is none to collect (it still runs, or something
// else reaped it, which drops it from ChildRegistry too).
qint32 reapChild(pid_t pid);

// The exit status of a child that has ended, as reapChild() gives it, read without reaping
// the child; -1 when it has not ended.
[[nodiscard]] qint32 exitStatusOf(pid_t pid);

// Ends what an ended child left running in its process group, then reaps the child:
// SIGTERM to the group at once, and after `grace` SIGKILL to whatever is still there and
// the reap. Until then the unreaped child keeps the group's id from being reused, so
// neither signal can reach a process the child did not start, and the group stays in
// ChildRegistry for every end of the application. The grace is counted on the calling
// thread's event loop. A child something else already reaped (exitStatusOf() gives -1)
// is only dropped from ChildRegistry: its id may be anyone's, so no signal is sent.
void endGroupAndReap(pid_t pid, std::chrono::milliseconds grace);

// Writes all of `bytes` to a blocking pipe. A reader that has gone makes the write fail
// with EPIPE instead of raising SIGPIPE in the application. Returns 0 or the errno.
int writeWithoutSigpipe(int fd, const QByteArray &bytes);
