#pragma once

#include "platform/Cancellation.h"
#include "platform/UserError.h"

#include <QCoroTask>
#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

// The outcome of a run that ended by itself. A non-zero exitCode is not a failure:
// each caller decides what it means.
struct ProcessResult {
    // The exit status, or the number of the signal that ended the child.
    qint32 exitCode = 0;
    // Everything the child wrote to each stream, decoded as UTF-8; empty when the
    // bytes are not valid UTF-8.
    QString stdout;
    QString stderr;
};

// The system's only way to run an external command.
class ProcessRunner
{
public:
    // How long a child's process group has after SIGTERM before it gets SIGKILL.
    static constexpr std::chrono::milliseconds terminationGrace{1000};
    // The most a run keeps of each output stream. A child writing more is stopped.
    static constexpr qsizetype outputLimit = 16 * 1024 * 1024;

    // The run exceeded its limit; the child was terminated (killed if needed) and its
    // output discarded.
    class TimeoutError : public UserError
    {
    public:
        TimeoutError(QString launchPath, std::chrono::milliseconds timeout);

        [[nodiscard]] const QString &launchPath() const { return m_launchPath; }
        [[nodiscard]] std::chrono::milliseconds timeout() const { return m_timeout; }

    private:
        QString m_launchPath;
        std::chrono::milliseconds m_timeout;
    };

    // The child wrote more than outputLimit bytes to one stream; it was stopped like
    // one past its limit and its output discarded.
    class OutputLimitError : public UserError
    {
    public:
        explicit OutputLimitError(QString launchPath);

        [[nodiscard]] const QString &launchPath() const { return m_launchPath; }

    private:
        QString m_launchPath;
    };

    // The child could not be started; nothing was left running. errorCode is the
    // operating system's errno, turned into text in the message.
    class LaunchError : public UserError
    {
    public:
        LaunchError(QString launchPath, int errorCode);

        [[nodiscard]] const QString &launchPath() const { return m_launchPath; }
        [[nodiscard]] int errorCode() const { return m_errorCode; }

    private:
        QString m_launchPath;
        int m_errorCode;
    };

    // Runs the executable at `launchPath` (a file path, never looked up in a search
    // path) with `arguments` exactly as given, no shell in between, and collects
    // both output streams while it runs. Given an `environment`, the child gets that
    // map and nothing else (an empty map is an empty environment); without one it
    // inherits the application's. Standard input is /dev/null.
    //
    // The child leads a process group of its own. When `timeout` passes (counted on
    // the boot-time clock, so time asleep counts) or `cancellation` fires, the group
    // gets SIGTERM, and SIGKILL a second later if the child (or a process holding
    // its pipes) is still there; the output is discarded and TimeoutError or
    // CancelledError is thrown. Each output stream holds at most outputLimit bytes:
    // past that the child is stopped the same way and OutputLimitError is thrown.
    // Throws LaunchError when the child cannot be started.
    //
    // Suspends on the calling thread's event loop and never blocks it.
    // What one run asks of the runner, as it starts: the command and the limits it
    // runs under.
    struct Launch {
        QString launchPath;
        QStringList arguments;
        std::chrono::milliseconds timeout;
        // How long the child's group has after SIGTERM before SIGKILL.
        std::chrono::milliseconds terminationGrace;
    };
    using LaunchObserver = std::function<void(const Launch &)>;
    // Calls `observer` (on the thread of the run) for every run that starts a child,
    // until replaced; an empty one stops that. For tests, which pin the limits each
    // tool runs under without waiting for them.
    static void setLaunchObserver(LaunchObserver observer);

    // Ends the process group of every child still running, from any run on any
    // thread and every other child in ChildRegistry (the usage CLIs among them):
    // SIGTERM, then SIGKILL once `grace` has passed. Blocks for at most
    // `grace`. Called as the application quits, so nothing it started outlives it.
    static void endAllChildren(std::chrono::milliseconds grace = terminationGrace);

    // A child that exits by itself takes along what it started and left in its group:
    // the group gets SIGTERM as the child exits and SIGKILL terminationGrace later, and
    // only then is the child reaped. The output is what arrived before the pipes closed.
    static QCoro::Task<ProcessResult> run(QString launchPath, QStringList arguments,
                                          std::optional<QMap<QString, QString>> environment,
                                          std::chrono::milliseconds timeout, CancellationToken cancellation = {});

    // Starts a launcher of the user's own programs (xdg-email, which opens the user's
    // mail client) as the user's from its start: input and output on /dev/null, a
    // session of its own, and nothing of Varnelo's that ever ends it or what it opens:
    // not the quit steps, not the guard, not a time limit. Resolves with its exit status
    // (or the number of the signal that ended it) whenever it exits, however long the
    // user keeps what it opened in the foreground. Throws LaunchError when it cannot be
    // started.
    static QCoro::Task<qint32> launchForTheUser(QString launchPath, QStringList arguments);
};
