/*
 * Asks a fresh Codex app-server child for the signed-in account and its rate limits. open()
 * locates the tool and launches it with the account's profile environment. identity() and usage()
 * then each run one conversation through UsageClientSupport::converse, limited by usageTimeout.
 * Each conversation opens a CodexSession, sends its requests and hands the replies to the parser
 * functions. Those turn the JSON into UsageIdentity and UsageSnapshot values and throw on
 * malformed replies.
 */
#include "usage/CodexUsageClient.h"

#include "platform/Clock.h"
#include "platform/ProcessRunner.h"
#include "usage/CodexSession.h"
#include "usage/UsageClientSupport.h"

#include <cmath>

CodexUsageParser::Account CodexUsageParser::account(const QJsonObject &result)
{
    const QJsonValue accountValue = result.value(QStringLiteral("account"));
    // No account object at all means signed out; an account of any type other than "chatgpt" is
    // another kind of login, with an empty identity.
    if (!accountValue.isObject())
        return {AccountKind::signedOut, {}};
    const QJsonObject object = accountValue.toObject();
    if (object.value(QStringLiteral("type")) != QJsonValue(QStringLiteral("chatgpt")))
        return {AccountKind::otherLogin, {}};
    UsageIdentity identity;
    // Email and plan are each taken only when they are strings; otherwise they keep
    // UsageIdentity's defaults.
    if (const QJsonValue email = object.value(QStringLiteral("email")); email.isString())
        identity.email = email.toString();
    if (const QJsonValue plan = object.value(QStringLiteral("planType")); plan.isString())
        identity.plan = plan.toString();
    return {AccountKind::chatGPT, identity};
}

std::optional<UsageWindow> CodexUsageParser::window(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue used = object.value(QStringLiteral("usedPercent"));
    // Without a numeric usedPercent, the window is dropped altogether, whatever else it holds.
    if (!used.isDouble())
        return std::nullopt;
    UsageWindow result;
    result.percent = used.toDouble();
    // resetsAt is in seconds since the epoch and is rounded to milliseconds in UTC: 12.3456
    // seconds becomes 12346 ms.
    if (const QJsonValue resets = object.value(QStringLiteral("resetsAt")); resets.isDouble())
        result.resetsAt = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(resets.toDouble() * 1000.0)), Qt::UTC);
    const QJsonValue length = object.value(QStringLiteral("windowDurationMins"));
    if (!length.isDouble()) {
        result.kind = UsageWindow::Kind::session;
    } else {
        // The length is truncated to whole minutes before the checks: 1439.9 gives 1439, a
        // session, while 1440 gives a week.
        const auto minutes = qint64(length.toDouble());
        // A window of a day or more is a week window; five hours, anything shorter, or no length is a session.
        result.kind = minutes == 10080                    ? UsageWindow::Kind::week
                      : minutes == 300 || minutes <= 1439 ? UsageWindow::Kind::session
                                                          : UsageWindow::Kind::week;
    }
    return result;
}

UsageSnapshot CodexUsageParser::snapshot(const QJsonObject &result, const QDateTime &fetchedAt)
{
    const QJsonValue limitsValue = result.value(QStringLiteral("rateLimits"));
    if (!limitsValue.isObject())
        throw UsageError::protocolError(QStringLiteral("rateLimits/read reply has no rateLimits"));
    const QJsonObject limits = limitsValue.toObject();
    UsageSnapshot snapshot;
    // Primary comes before secondary in the windows list; a missing or unreadable one is skipped,
    // so the result has zero, one or two windows.
    for (const QString &key : {QStringLiteral("primary"), QStringLiteral("secondary")}) {
        if (auto found = window(limits.value(key)))
            snapshot.windows.append(*found);
    }
    if (const QJsonValue plan = limits.value(QStringLiteral("planType")); plan.isString())
        snapshot.plan = plan.toString();
    // A plan name past its bound throws protocolError here, and the whole reply is rejected.
    UsageIdentityBounds::checkPlan(snapshot.plan, UsageProvider::codex);
    snapshot.fetchedAt = fetchedAt;
    return snapshot;
}

const QStringList &CodexUsageClient::arguments()
{
    // Passed verbatim to every child that this client or the sign-in starter launches.
    static const QStringList arguments{QStringLiteral("-s"), QStringLiteral("read-only"), QStringLiteral("-a"),
                                       QStringLiteral("never"), QStringLiteral("app-server")};
    return arguments;
}

CodexUsageClient::CodexUsageClient(Config config, Clock &clock)
    : m_config(std::move(config))
    , m_clock(clock)
{}

QCoro::Task<std::shared_ptr<JSONLineChannel>> CodexUsageClient::open(const UsageAccount &account)
{
    const QMap<QString, QString> environment = account.profileEnvironment();
    auto locating = m_config.locate(UsageProvider::codex);
    const std::optional<QString> path = co_await std::move(locating);
    // A tool that cannot be located and one that fails to launch are both reported as cliMissing.
    if (!path)
        throw UsageError::cliMissing(UsageProvider::codex);
    try {
        co_return m_config.channelFactory(*path, arguments(), environment);
    } catch (const ProcessRunner::LaunchError &) {
        throw UsageError::cliMissing(UsageProvider::codex);
    }
}

QCoro::Task<std::optional<UsageIdentity>> CodexUsageClient::identity(UsageAccount account)
{
    auto opening = open(account);
    const std::shared_ptr<JSONLineChannel> channel = co_await std::move(opening);
    // The version is copied so that the lambda captures a value rather than this.
    const QString version = m_config.clientVersion;
    auto conversation = UsageClientSupport::converse<std::optional<UsageIdentity>>(
        m_clock, channel, m_config.usageTimeout,
        [version](std::shared_ptr<JSONLineChannel> open) -> QCoro::Task<std::optional<UsageIdentity>> {
            auto opening = CodexSession::open(std::move(open), version);
            CodexSession session = co_await std::move(opening);
            const qint64 id = session.request(QStringLiteral("account/read"), {});
            auto reading = session.result(id);
            const QJsonObject result = co_await std::move(reading);
            const CodexUsageParser::Account found = CodexUsageParser::account(result);
            // A ChatGPT login yields its identity after the bounds check; another kind of login
            // yields an empty identity, signed in but unnamed; signed out yields none.
            switch (found.kind) {
            case CodexUsageParser::AccountKind::chatGPT:
                UsageIdentityBounds::check(found.identity, UsageProvider::codex);
                co_return found.identity;
            case CodexUsageParser::AccountKind::otherLogin:
                co_return UsageIdentity{};
            case CodexUsageParser::AccountKind::signedOut:
                break;
            }
            co_return std::nullopt;
        });
    std::optional<UsageIdentity> identity = co_await std::move(conversation);
    co_return identity;
}

QCoro::Task<UsageSnapshot> CodexUsageClient::usage(UsageAccount account)
{
    auto opening = open(account);
    const std::shared_ptr<JSONLineChannel> channel = co_await std::move(opening);
    const QString version = m_config.clientVersion;
    Clock &clock = m_clock;
    auto conversation = UsageClientSupport::converse<UsageSnapshot>(
        m_clock, channel, m_config.usageTimeout,
        [version, &clock](std::shared_ptr<JSONLineChannel> open) -> QCoro::Task<UsageSnapshot> {
            auto opening = CodexSession::open(std::move(open), version);
            CodexSession session = co_await std::move(opening);
            // Both requests go out before either reply is awaited.
            const qint64 accountID = session.request(QStringLiteral("account/read"), {});
            const qint64 limitsID = session.request(QStringLiteral("account/rateLimits/read"),
                                                    {{QStringLiteral("excludeResetCreditDetails"), true}});
            // The account reply is awaited first; the limits reply stays with the shared reader
            // and is examined only for a ChatGPT login.
            auto readingAccount = session.result(accountID);
            const QJsonObject accountResult = co_await std::move(readingAccount);
            // Signed out raises signedOut and another kind of login raises unavailable, so neither
            // case reaches the limits parser.
            switch (CodexUsageParser::account(accountResult).kind) {
            case CodexUsageParser::AccountKind::signedOut:
                throw UsageError::signedOut();
            case CodexUsageParser::AccountKind::otherLogin:
                throw UsageError::unavailable();
            case CodexUsageParser::AccountKind::chatGPT:
                break;
            }
            auto readingLimits = session.result(limitsID);
            const QJsonObject limits = co_await std::move(readingLimits);
            // The snapshot is dated by the clock once the limits reply has arrived, not when the
            // child started.
            co_return CodexUsageParser::snapshot(limits, clock.now());
        });
    UsageSnapshot snapshot = co_await std::move(conversation);
    co_return snapshot;
}
