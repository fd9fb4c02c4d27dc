/*
 * Drives a ChatGPT login through the Codex app server. The starter locates the tool and launches a
 * child, then start() runs the handshake and the login/start request under a watchdog. On success
 * it builds a session that publishes the sign-in link and, in a task that is never awaited, waits
 * for the login/completed notification. Completion, the time limit and cancel all try to settle
 * one SignInProgress. The child is then ended through a shared ChannelCloser, which closes it once
 * whichever path gets there first.
 */
#include "usage/CodexSignIn.h"

#include "platform/Cancellation.h"
#include "platform/Clock.h"
#include "platform/ProcessRunner.h"
#include "usage/CodexUsageClient.h"

#include <QUrl>

QCoro::Task<> ChannelCloser::close()
{
    if (m_closed)
        co_return;
    // Marked closed before the first suspension, so a second call that arrives while the first is
    // still closing returns at once.
    m_closed = true;
    // The local copy keeps the channel alive across the await even if this closer goes away
    // meanwhile.
    const std::shared_ptr<JSONLineChannel> channel = m_channel;
    auto closing = channel->close();
    co_await std::move(closing);
}

QCoro::Task<std::shared_ptr<CodexSignInSession>>
CodexSignInSession::start(Clock &clock, std::shared_ptr<JSONLineChannel> channel, QString clientVersion,
                          std::chrono::milliseconds handshakeTimeout, std::chrono::milliseconds timeout)
{
    // One state for the watchdog and the handshake: once the handshake has succeeded the
    // watchdog is gone, and a watchdog that fired is what turns the failure into a timeout.
    struct Handshake {
        bool done = false;
        bool fired = false;
    };
    const auto handshake = std::make_shared<Handshake>();
    // Closing the channel stops the handshake where it is waiting; the fired flag is what later
    // reports the resulting failure as a timeout.
    auto watchdog = std::make_unique<Deadline>(clock, handshakeTimeout, [handshake, channel] {
        if (handshake->done)
            return;
        handshake->fired = true;
        channel->close();
    });

    std::exception_ptr failure;
    try {
        auto opening = CodexSession::open(channel, clientVersion);
        CodexSession session = co_await std::move(opening);
        const qint64 id = session.request(QStringLiteral("account/login/start"),
                                          {{QStringLiteral("type"), QStringLiteral("chatgpt")}});
        auto waiting = session.result(id);
        const QJsonObject result = co_await std::move(waiting);
        const QJsonValue authURL = result.value(QStringLiteral("authUrl"));
        const QJsonValue loginID = result.value(QStringLiteral("loginId"));
        const QUrl url(authURL.toString(), QUrl::StrictMode);
        if (!authURL.isString() || !url.isValid() || url.isRelative() || !loginID.isString())
            throw UsageError::protocolError(QStringLiteral("login/start returned no authUrl"));
        // The watchdog may have fired after the login reply was read; such a run is still reported
        // as timed out.
        if (!handshake->fired) {
            handshake->done = true;
            watchdog.reset();
            co_return std::shared_ptr<CodexSignInSession>(
                new CodexSignInSession(clock, std::move(session), url, loginID.toString(), timeout));
        }
        failure = std::make_exception_ptr(UsageError::timedOut());
    } catch (...) {
        failure = std::current_exception();
    }
    // The watchdog is dropped before closing so it cannot fire during the close, and the child is
    // ended on every failure path before the error is rethrown.
    watchdog.reset();
    auto closing = channel->close();
    co_await std::move(closing);
    if (handshake->fired)
        throw UsageError::timedOut();
    std::rethrow_exception(failure);
}

CodexSignInSession::CodexSignInSession(Clock &clock, CodexSession session, QUrl authURL, QString loginID,
                                       std::chrono::milliseconds timeout)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->channel = session.channel();
    m_shared->closer = std::make_shared<ChannelCloser>(m_shared->channel);
    m_shared->loginID = std::move(loginID);
    // The link is published before the timer and the completion task start.
    m_shared->progress.send(UsageSignInUpdate::openInBrowser(std::move(authURL)));
    // The timer holds only a weak reference, so it does not keep the shared state alive; when it
    // fires, it closes the child only if the timeout is what settled the progress.
    std::weak_ptr<Shared> weak = m_shared;
    m_shared->timer = std::make_unique<Deadline>(clock, timeout, [weak] {
        const std::shared_ptr<Shared> shared = weak.lock();
        if (shared && shared->progress.finish(std::make_exception_ptr(UsageError::timedOut())))
            shared->closer->close();
    });
    // Started and not awaited; it holds the shared state by shared_ptr until the login is over.
    complete(m_shared, std::move(session));
}

QCoro::Task<> CodexSignInSession::complete(std::shared_ptr<Shared> shared, CodexSession session)
{
    auto waiting = awaitCompletion(std::move(session), shared->loginID, shared->progress);
    co_await std::move(waiting);
    // Reached once the progress is settled one way or another; if the timeout or cancel already
    // ended the child, the closer makes this close return at once.
    shared->timer.reset();
    auto closing = shared->closer->close();
    co_await std::move(closing);
}

QCoro::Task<> CodexSignInSession::awaitCompletion(CodexSession session, QString loginID, SignInProgress progress)
{
    while (true) {
        auto waiting = session.notification(QStringLiteral("account/login/completed"));
        const std::optional<QJsonObject> params = co_await std::move(waiting);
        if (!params) {
            progress.finish(std::make_exception_ptr(
                UsageError::protocolError(QStringLiteral("Codex stopped before sign-in finished."))));
            co_return;
        }
        const QJsonValue id = params->value(QStringLiteral("loginId"));
        // A notification for another login is skipped; one whose loginId is missing or not a
        // string is taken as this login's.
        if (id.isString() && id.toString() != loginID)
            continue;
        // Only a literal true counts as success; a missing or non-boolean value is a failure.
        if (params->value(QStringLiteral("success")) == QJsonValue(true)) {
            progress.succeed();
        } else {
            const QJsonValue error = params->value(QStringLiteral("error"));
            progress.finish(std::make_exception_ptr(UsageError::protocolError(
                error.isString() ? error.toString() : QStringLiteral("Sign-in didn't finish."))));
        }
        co_return;
    }
}

QCoro::Task<> CodexSignInSession::cancel()
{
    const std::shared_ptr<Shared> shared = m_shared;
    // If completion, the timeout or an earlier cancel has already settled the progress, cancel
    // does nothing more.
    if (!shared->progress.finish(std::make_exception_ptr(CancelledError())))
        co_return;
    shared->timer.reset();
    try {
        // Written straight to the channel with the fixed id, outside the session's id counter, and
        // no reply is awaited.
        shared->channel->send({{QStringLiteral("id"), cancelRequestID},
                               {QStringLiteral("method"), QStringLiteral("account/login/cancel")},
                               {QStringLiteral("params"), QJsonObject{{QStringLiteral("loginId"), shared->loginID}}}});
    } catch (const std::exception &) {
        // The child may be gone already; closing below is what matters.
    }
    auto closing = shared->closer->close();
    co_await std::move(closing);
}

QCoro::Task<> CodexSignInSession::waitForCompletion()
{
    const SignInProgress progress = m_shared->progress;
    auto waiting = progress.wait();
    co_await std::move(waiting);
}

CodexSignInStarter::CodexSignInStarter(Config config, Clock &clock)
    : m_config(std::move(config))
    , m_clock(clock)
{}

QCoro::Task<std::shared_ptr<UsageSignInHandle>> CodexSignInStarter::startSignIn(UsageAccount account)
{
    auto locating = m_config.locate(UsageProvider::codex);
    const std::optional<QString> path = co_await std::move(locating);
    if (!path)
        throw UsageError::cliMissing(UsageProvider::codex);
    std::shared_ptr<JSONLineChannel> channel;
    try {
        // Uses the same app-server arguments as the usage client, with the account's profile
        // environment; a launch failure is reported as a missing tool, like one that could not be
        // located.
        channel = m_config.channelFactory(*path, CodexUsageClient::arguments(), account.profileEnvironment());
    } catch (const ProcessRunner::LaunchError &) {
        throw UsageError::cliMissing(UsageProvider::codex);
    }
    auto starting = CodexSignInSession::start(m_clock, channel, m_config.clientVersion, m_config.handshakeTimeout,
                                              m_config.timeout);
    std::shared_ptr<CodexSignInSession> session = co_await std::move(starting);
    co_return session;
}
