#pragma once

#include "usage/JSONLineChannel.h"
#include "usage/UsageClient.h"

#include <QJsonObject>

#include <chrono>

class Clock;
class CodexSession;

// Pure readers of the Codex CLI's replies.
namespace CodexUsageParser {

enum class AccountKind { chatGPT, otherLogin, signedOut };
struct Account {
    AccountKind kind = AccountKind::signedOut;
    UsageIdentity identity;
};

[[nodiscard]] Account account(const QJsonObject &result);
// Throws protocolError without "rateLimits" or with a plan name past its bound.
[[nodiscard]] UsageSnapshot snapshot(const QJsonObject &result, const QDateTime &fetchedAt);
[[nodiscard]] std::optional<UsageWindow> window(const QJsonValue &value);

} // namespace CodexUsageParser

// The usage client of the Codex CLI: every question starts a fresh app-server child,
// opens a session, asks, and ends the child.
class CodexUsageClient : public UsageClient
{
public:
    struct Config {
        UsageLocate locate;
        JSONLineChannelFactory channelFactory;
        QString clientVersion;
        std::chrono::milliseconds usageTimeout{20000};
    };

    [[nodiscard]] static const QStringList &arguments();

    CodexUsageClient(Config config, Clock &clock);

    [[nodiscard]] UsageProvider provider() const override { return UsageProvider::codex; }
    QCoro::Task<std::optional<UsageIdentity>> identity(UsageAccount account) override;
    QCoro::Task<UsageSnapshot> usage(UsageAccount account) override;

private:
    // Starts the child and opens the channel; cliMissing when there is no tool or it cannot be started.
    QCoro::Task<std::shared_ptr<JSONLineChannel>> open(const UsageAccount &account);

    Config m_config;
    Clock &m_clock;
};
