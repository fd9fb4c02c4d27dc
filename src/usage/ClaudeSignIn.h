#pragma once

#include "usage/ChildProcess.h"
#include "usage/SignInProgress.h"
#include "usage/UsageClient.h"

#include <chrono>
#include <functional>
#include <memory>

class Clock;

// Starts a process channel: executable path, arguments, extra environment. Throws the launch error.
using ProcessLaunch = std::function<std::shared_ptr<ProcessChannel>(
    const QString &executable, const QStringList &arguments, const QMap<QString, QString> &extraEnvironment)>;

// A running "claude auth login": it watches the output for the sign-in link printed after
// "visit:" and for the prompt to paste a code, passes pasted codes on, and has succeeded
// when the command exits with status 0. A failure carries the tool's own last error line
// where it wrote one. A code the tool finds malformed ends the attempt at once, so the user
// can try again instead of facing a tool that waits in silence. So does output past the
// child's output limit, which is no longer read. A watchdog ends it after the time limit.
class ClaudeSignInSession : public UsageSignInHandle
{
public:
    // The output is watched for the link and prompt up to this many bytes.
    static constexpr qsizetype watchLimit = 65536;
    // The last bytes of output kept for the tool's last words, however long it ran.
    static constexpr qsizetype tailLimit = 8192;
    // The longest reason shown; the rest of a longer line is cut off.
    static constexpr qsizetype reasonLimit = 300;

    ClaudeSignInSession(std::shared_ptr<ProcessChannel> child, Clock &clock, std::chrono::milliseconds timeout);

    [[nodiscard]] AsyncQueue<UsageSignInUpdate> updates() const override { return m_shared->progress.updates(); }
    QCoro::Task<> submitCode(QString code) override;
    QCoro::Task<> cancel() override;
    QCoro::Task<> waitForCompletion() override;

    // Removes operating-system-command sequences (each becomes a space) and
    // control-sequence-introducer sequences from terminal output.
    [[nodiscard]] static QString stripEscapes(const QString &text);
    // The lines a terminal would show for this output: colours dropped, cursor moves and
    // erases taken as line ends, blank lines left out, each line trimmed.
    [[nodiscard]] static QStringList terminalLines(const QString &text);
    // The tool's last error line: the last line of standard error, then of standard
    // output, that reads as an error ("Error: …", "Couldn't log in: …"); else the last
    // line of standard error; empty when there is none.
    [[nodiscard]] static QString lastErrorLine(const QString &output, const QString &errors);
    // The line in which the tool says a pasted code is not the whole code, if it did (on
    // either stream).
    [[nodiscard]] static QString codeRefusal(const QString &output);

private:
    struct Shared {
        std::shared_ptr<ProcessChannel> child;
        SignInProgress progress;
        std::unique_ptr<Deadline> watchdog;
    };

    static QCoro::Task<> watch(std::shared_ptr<Shared> shared);
    // The tool writes its refusal of a pasted code to standard error: watched there too.
    static QCoro::Task<> watchErrors(std::shared_ptr<Shared> shared);
    // Ends the attempt with the tool's refusal and ends the tool, unless the attempt is over.
    static QCoro::Task<> endRefused(std::shared_ptr<Shared> shared, QString refusal);

    std::shared_ptr<Shared> m_shared;
};

class ClaudeSignInStarter : public UsageSignInStarting
{
public:
    struct Config {
        UsageLocate locate;
        ProcessLaunch launch;
        std::chrono::milliseconds timeout{600000};
    };

    ClaudeSignInStarter(Config config, Clock &clock);

    [[nodiscard]] UsageProvider provider() const override { return UsageProvider::claude; }
    QCoro::Task<std::shared_ptr<UsageSignInHandle>> startSignIn(UsageAccount account) override;

private:
    Config m_config;
    Clock &m_clock;
};
