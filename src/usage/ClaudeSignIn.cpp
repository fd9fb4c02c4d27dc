#include "usage/ClaudeSignIn.h"

#include "platform/Cancellation.h"
#include "platform/Clock.h"

#include <QRegularExpression>
#include <QUrl>

ClaudeSignInSession::ClaudeSignInSession(std::shared_ptr<ProcessChannel> child, Clock &clock,
                                         std::chrono::milliseconds timeout)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->child = std::move(child);
    // Held weakly, so a finished sign-in that nobody keeps goes away with its watchdog.
    std::weak_ptr<Shared> weak = m_shared;
    m_shared->watchdog = std::make_unique<Deadline>(clock, timeout, [weak] {
        const std::shared_ptr<Shared> shared = weak.lock();
        if (shared && shared->progress.finish(std::make_exception_ptr(UsageError::timedOut())))
            shared->child->terminate();
    });
    watch(m_shared);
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

QCoro::Task<> ClaudeSignInSession::watch(std::shared_ptr<Shared> shared)
{
    static const QRegularExpression link(QStringLiteral("https://[^\\s]+"));
    const AsyncQueue<QByteArray> output = shared->child->output();
    QByteArray buffer;
    bool linkFound = false;
    bool promptFound = false;
    while (true) {
        const std::optional<QByteArray> chunk = co_await output.next();
        if (!chunk)
            break;
        if (buffer.size() >= watchLimit)
            continue;
        buffer.append(*chunk);
        const QString text = QString::fromUtf8(buffer);
        if (!linkFound) {
            // Only complete lines are scanned, so a link cut between chunks is not taken half.
            if (const qsizetype lastFeed = text.lastIndexOf(QLatin1Char('\n')); lastFeed >= 0) {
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
    auto exiting = shared->child->waitForExit();
    const qint32 status = co_await std::move(exiting);
    if (status == 0)
        shared->progress.succeed();
    else
        shared->progress.finish(std::make_exception_ptr(UsageError::processFailed(status)));
    shared->watchdog.reset();
}

QCoro::Task<> ClaudeSignInSession::submitCode(QString code)
{
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty())
        co_return;
    m_shared->child->write(trimmed.toUtf8() + '\n');
}

QCoro::Task<> ClaudeSignInSession::cancel()
{
    const std::shared_ptr<Shared> shared = m_shared;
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
    } catch (const std::exception &) {
        throw UsageError::cliMissing(UsageProvider::claude);
    }
    co_return std::make_shared<ClaudeSignInSession>(std::move(child), m_clock, m_config.timeout);
}
