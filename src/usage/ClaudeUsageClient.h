#pragma once

#include "platform/ProcessRunner.h"
#include "usage/JSONLineChannel.h"
#include "usage/UsageClient.h"

#include <QJsonObject>

#include <chrono>
#include <variant>

class Clock;

// Pure readers of the Claude Code tool's JSON.
namespace ClaudeUsageParser {

// A matched control reply: its inner response object, or the failure's message.
struct ControlSuccess {
    QJsonObject response;
};
struct ControlFailure {
    QString message;
};
using ControlResult = std::variant<ControlSuccess, ControlFailure>;

// The reply to `requestID`, or none when the line is something else.
[[nodiscard]] std::optional<ControlResult> controlResponse(const QJsonObject &object, const QString &requestID);
// signedOut for a message that speaks of a sign-in problem, else protocolError with it.
[[nodiscard]] UsageError error(const QString &message);
// None when "loggedIn" is not true. Throws protocolError for output that is not a JSON object.
[[nodiscard]] std::optional<UsageIdentity> identityFromAuthStatus(const QByteArray &bytes);
// Throws unavailable, or protocolError without "rate_limits" or with a plan name past its bound.
[[nodiscard]] UsageSnapshot snapshot(const QJsonObject &response, const QDateTime &fetchedAt);
// An ISO 8601 internet date-time, with or without fractional seconds.
[[nodiscard]] std::optional<QDateTime> internetDateTime(const QString &text);

} // namespace ClaudeUsageParser

// The usage client of the Claude Code tool. It never reads the tool's credentials: it
// asks the tool itself, once with "auth status --json" for who is signed in, and in a
// streaming JSON conversation (initialize, then get_usage) for the plan limits.
class ClaudeUsageClient : public UsageClient
{
public:
    using OneShot = std::function<QCoro::Task<ProcessResult>(QString executable, QStringList arguments,
                                                             QMap<QString, QString> extraEnvironment)>;

    struct Config {
        UsageLocate locate;
        JSONLineChannelFactory channelFactory;
        OneShot runOneShot = defaultOneShot;
        std::chrono::milliseconds usageTimeout{20000};
    };

    // The streaming run's ten arguments.
    [[nodiscard]] static const QStringList &usageArguments();
    // Runs the command to its end with the reduced environment and a 20 s limit.
    static QCoro::Task<ProcessResult> defaultOneShot(QString executable, QStringList arguments,
                                                     QMap<QString, QString> extraEnvironment);

    // `clock` limits the conversation and dates the readings.
    ClaudeUsageClient(Config config, Clock &clock);

    [[nodiscard]] UsageProvider provider() const override { return UsageProvider::claude; }
    QCoro::Task<std::optional<UsageIdentity>> identity(UsageAccount account) override;
    QCoro::Task<UsageSnapshot> usage(UsageAccount account) override;

private:
    static QCoro::Task<UsageSnapshot> readUsage(std::shared_ptr<JSONLineChannel> channel, Clock &clock);

    Config m_config;
    Clock &m_clock;
};
