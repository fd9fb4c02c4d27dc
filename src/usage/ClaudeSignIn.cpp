/*
 * Runs the sign-in command as a child and turns what it prints into sign-in progress. The child,
 * the progress and a watchdog share one record. The constructor starts two coroutines on that
 * record: one reads standard output for the link, the code prompt, a refusal and the exit status,
 * and the other rechecks standard error each time it grows. The first to finish the progress
 * decides the outcome, whether that is one of these, the watchdog or cancel(), because later
 * finish calls report false and do nothing.
 */
#include "usage/ClaudeSignIn.h"

#include "platform/Cancellation.h"
#include "platform/Clock.h"
#include "platform/ProcessRunner.h"

#include <QRegularExpression>
#include <QUrl>

ClaudeSignInSession::ClaudeSignInSession(std::shared_ptr<ProcessChannel> child, Clock &clock,
                                         std::chrono::milliseconds timeout)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->child = std::move(child);
    // Held weakly, so a finished sign-in that nobody keeps goes away with its watchdog.
    std::weak_ptr<Shared> weak = m_shared;
    // The timeout ends the child only when finish reports it came first; after a success, failure,
    // refusal or cancel it does nothing.
    m_shared->watchdog = std::make_unique<Deadline>(clock, timeout, [weak] {
        const std::shared_ptr<Shared> shared = weak.lock();
        if (shared && shared->progress.finish(std::make_exception_ptr(UsageError::timedOut())))
            shared->child->terminate();
    });
    // Each watcher holds its own strong reference to the shared record, so the record outlives the
    // session while they run; neither task is awaited here.
    watch(m_shared);
    watchErrors(m_shared);
}

QString ClaudeSignInSession::stripEscapes(const QString &text)
{
    static const QRegularExpression osc(QStringLiteral("\\x1B\\][^\\x07\\x1B]*(?:\\x07|\\x1B\\\\)"));
    static const QRegularExpression csi(QStringLiteral("\\x1B\\[[0-9;?]*[A-Za-z]"));
    QString stripped = text;
    stripped.replace(osc, QStringLiteral(" "));
    stripped.remove(csi);
    return stripped;
}

namespace {

QString shortened(const QString &line)
{
    // A 400-character line keeps its first 299 characters, trimmed, plus the ellipsis, so the
    // result never exceeds reasonLimit; a line of exactly 300 is returned whole.
    return line.size() <= ClaudeSignInSession::reasonLimit
               ? line
               : line.left(ClaudeSignInSession::reasonLimit - 1).trimmed() + QStringLiteral("…");
}

} // namespace

QStringList ClaudeSignInSession::terminalLines(const QString &text)
{
    static const QRegularExpression osc(QStringLiteral("\\x1B\\][^\\x07\\x1B]*(?:\\x07|\\x1B\\\\)"));
    static const QRegularExpression colour(QStringLiteral("\\x1B\\[[0-9;?]*m"));
    // Any other control sequence moves the cursor or erases: what follows it is drawn apart.
    static const QRegularExpression control(QStringLiteral("\\x1B\\[[0-9;?]*[A-Za-z]"));
    static const QRegularExpression other(QStringLiteral("[\\x00-\\x08\\x0B\\x0C\\x0E-\\x1F\\x7F]"));
    static const QRegularExpression lineEnd(QStringLiteral("[\\r\\n]"));
    // The order matters. ESC is inside the `other` range, so stray controls must be stripped only
    // after the sequences, or the sequences' text would be left behind. Colours go before
    // `control` so that a colour change does not split a line.
    QString plain = text;
    plain.replace(osc, QStringLiteral(" "));
    plain.remove(colour);
    plain.replace(control, QStringLiteral("\n"));
    plain.remove(other);
    QStringList lines;
    // For "\x1B[2K\rError: bad\x1B[0m\n", the erase becomes a line feed and the colour code
    // vanishes, which leaves the single line "Error: bad".
    for (const QString &line : plain.split(lineEnd, Qt::SkipEmptyParts)) {
        const QString trimmed = line.simplified();
        if (!trimmed.isEmpty())
            lines.append(trimmed);
    }
    return lines;
}

QString ClaudeSignInSession::lastErrorLine(const QString &output, const QString &errors)
{
    static const QRegularExpression errorLine(
        QStringLiteral("^(?:error\\b|couldn['’]?t\\b|could not\\b|can['’]?t\\b|cannot\\b|unable\\b|failed\\b|"
                       "invalid\\b|login failed\\b)|\\berror:"),
        QRegularExpression::CaseInsensitiveOption);
    const QStringList errorLines = terminalLines(errors);
    // Standard error is searched first, from its last line back, so an error line there beats a
    // later one on standard output; the fallback below uses standard error only.
    for (const QStringList &lines : {errorLines, terminalLines(output)}) {
        for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
            if (errorLine.match(*line).hasMatch())
                return shortened(*line);
        }
    }
    return errorLines.isEmpty() ? QString() : shortened(errorLines.last());
}

QString ClaudeSignInSession::codeRefusal(const QString &output)
{
    static const QRegularExpression refusal(QStringLiteral("doesn['’]t look like the full code"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QStringList lines = terminalLines(output);
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        if (refusal.match(*line).hasMatch())
            return shortened(*line);
    }
    return {};
}

QCoro::Task<> ClaudeSignInSession::watch(std::shared_ptr<Shared> shared)
{
    static const QRegularExpression link(QStringLiteral("https://[^\\s]+"));
    const AsyncQueue<QByteArray> output = shared->child->output();
    QByteArray buffer;
    QByteArray tail;
    bool linkFound = false;
    bool promptFound = false;
    bool refused = false;
    while (true) {
        const std::optional<QByteArray> chunk = co_await output.next();
        if (!chunk)
            break;
        // The tail keeps the newest tailLimit bytes of all output, whatever the watch limit, so
        // the refusal check and the failure reason see the latest text.
        tail.append(*chunk);
        if (tail.size() > tailLimit)
            tail = tail.right(tailLimit);
        if (!refused) {
            // The refusal check runs at most once. After endRefused, the loop goes on draining
            // output until it ends.
            if (const QString refusal = codeRefusal(QString::fromUtf8(tail)); !refusal.isEmpty()) {
                refused = true;
                auto ending = endRefused(shared, refusal);
                co_await std::move(ending);
            }
        }
        // Once buffer reaches watchLimit, the link and prompt are no longer sought; the chunk that
        // crosses the limit is still appended whole.
        if (buffer.size() >= watchLimit)
            continue;
        buffer.append(*chunk);
        const QString text = QString::fromUtf8(buffer);
        if (!linkFound) {
            // Only complete lines are scanned, so a link cut between chunks is not taken half.
            if (const qsizetype lastFeed = text.lastIndexOf(QLatin1Char('\n')); lastFeed >= 0) {
                // The link is sought just after the first "visit:" in the text, in any case. A URL
                // that QUrl rejects in strict mode leaves linkFound false, so later chunks try
                // again.
                const QString lines = stripEscapes(text.left(lastFeed));
                if (const qsizetype visit = lines.indexOf(QLatin1String("visit:"), 0, Qt::CaseInsensitive);
                    visit >= 0) {
                    const QRegularExpressionMatch match = link.match(lines, visit + 6);
                    const QUrl url(match.hasMatch() ? match.captured() : QString(), QUrl::StrictMode);
                    if (match.hasMatch() && url.isValid()) {
                        shared->progress.send(UsageSignInUpdate::fallbackURL(url));
                        linkFound = true;
                    }
                }
            }
        }
        if (!promptFound && text.contains(QLatin1String("paste code"), Qt::CaseInsensitive)) {
            shared->progress.send(UsageSignInUpdate::acceptsCode());
            promptFound = true;
        }
    }
    // Nothing the tool writes from here on can change the outcome.
    const AsyncQueue<std::monostate> errorGrowth = shared->child->errorGrowth();
    if (shared->child->outputCut()) {
        // Its output is no longer read, so no link, prompt or refusal can be seen, and its
        // end would only be waited for until the time limit: the attempt ends here.
        if (shared->progress.finish(std::make_exception_ptr(UsageError::outputCut()))) {
            shared->watchdog.reset();
            auto terminating = shared->child->terminate();
            co_await std::move(terminating);
        }
        // The error queue is closed on both paths once the outcome is settled here, so the error
        // watcher is not left waiting on it.
        errorGrowth.close();
        co_return;
    }
    auto exiting = shared->child->waitForExit();
    const qint32 status = co_await std::move(exiting);
    // A non-zero status carries the tool's last error line, taken from the kept output tail and
    // the standard-error tail.
    if (status == 0)
        shared->progress.succeed();
    else
        shared->progress.finish(std::make_exception_ptr(
            UsageError::processFailed(status, lastErrorLine(QString::fromUtf8(tail), shared->child->errorTail()))));
    // The watchdog is dropped only once the exit is seen, so a child that hangs without exiting is
    // still ended by it.
    shared->watchdog.reset();
    errorGrowth.close();
}

QCoro::Task<> ClaudeSignInSession::watchErrors(std::shared_ptr<Shared> shared)
{
    const AsyncQueue<std::monostate> growth = shared->child->errorGrowth();
    while (true) {
        const std::optional<std::monostate> grew = co_await growth.next();
        if (!grew || shared->progress.isFinished())
            co_return;
        // Each wake rereads the whole standard-error tail, so returning after the first refusal
        // keeps endRefused from running twice from here.
        if (const QString refusal = codeRefusal(shared->child->errorTail()); !refusal.isEmpty()) {
            auto ending = endRefused(shared, refusal);
            co_await std::move(ending);
            co_return;
        }
    }
}

QCoro::Task<> ClaudeSignInSession::endRefused(std::shared_ptr<Shared> shared, QString refusal)
{
    // The tool asks again for the code and would wait on; the attempt ends here with its
    // words, and "Try again" starts afresh.
    if (!shared->progress.finish(std::make_exception_ptr(UsageError::refused(refusal))))
        co_return;
    shared->watchdog.reset();
    auto terminating = shared->child->terminate();
    co_await std::move(terminating);
}

QCoro::Task<> ClaudeSignInSession::submitCode(QString code)
{
    // A blank code writes nothing. Any WriteError from a child that has ended reaches whoever
    // awaits this task.
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty())
        co_return;
    m_shared->child->write(trimmed.toUtf8() + '\n');
}

QCoro::Task<> ClaudeSignInSession::cancel()
{
    const std::shared_ptr<Shared> shared = m_shared;
    // Cancelling an attempt that has already ended neither reports cancellation nor terminates the
    // child.
    if (!shared->progress.finish(std::make_exception_ptr(CancelledError())))
        co_return;
    shared->watchdog.reset();
    auto terminating = shared->child->terminate();
    co_await std::move(terminating);
}

QCoro::Task<> ClaudeSignInSession::waitForCompletion()
{
    const SignInProgress progress = m_shared->progress;
    auto waiting = progress.wait();
    co_await std::move(waiting);
}

ClaudeSignInStarter::ClaudeSignInStarter(Config config, Clock &clock)
    : m_config(std::move(config))
    , m_clock(clock)
{}

QCoro::Task<std::shared_ptr<UsageSignInHandle>> ClaudeSignInStarter::startSignIn(UsageAccount account)
{
    auto locating = m_config.locate(UsageProvider::claude);
    const std::optional<QString> path = co_await std::move(locating);
    if (!path)
        throw UsageError::cliMissing(UsageProvider::claude);
    std::shared_ptr<ProcessChannel> child;
    try {
        child = m_config.launch(*path, {QStringLiteral("auth"), QStringLiteral("login")}, account.profileEnvironment());
    } catch (const ProcessRunner::LaunchError &) {
        throw UsageError::cliMissing(UsageProvider::claude);
    }
    // The session gets the configured timeout, which is 600000 ms unless the config sets another.
    co_return std::make_shared<ClaudeSignInSession>(std::move(child), m_clock, m_config.timeout);
}
