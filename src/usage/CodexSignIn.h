#pragma once

#include "usage/CodexSession.h"
#include "usage/JSONLineChannel.h"
#include "usage/SignInProgress.h"
#include "usage/UsageClient.h"

#include <chrono>
#include <memory>

class Clock;

// Ends a channel's child once, however many paths ask.
class ChannelCloser
{
public:
    explicit ChannelCloser(std::shared_ptr<JSONLineChannel> channel)
        : m_channel(std::move(channel))
    {}
    // The first call ends the child; later calls return at once.
    QCoro::Task<> close();
    [[nodiscard]] bool isClosed() const { return m_closed; }

private:
    std::shared_ptr<JSONLineChannel> m_channel;
    bool m_closed = false;
};

// A ChatGPT login driven over the Codex app server: it publishes the sign-in link the
// server handed out and finishes when the server reports the login completed, when the
// time limit passes, or on cancel.
class CodexSignInSession : public UsageSignInHandle
{
public:
    static constexpr qint64 cancelRequestID = 1000;

    // The handshake and the login request, all within `handshakeTimeout`; then the session,
    // whose `timeout` counts from here. On failure the child has been ended.
    static QCoro::Task<std::shared_ptr<CodexSignInSession>>
    start(Clock &clock, std::shared_ptr<JSONLineChannel> channel, QString clientVersion,
          std::chrono::milliseconds handshakeTimeout, std::chrono::milliseconds timeout);

    [[nodiscard]] AsyncQueue<UsageSignInUpdate> updates() const override { return m_shared->progress.updates(); }
    // A Codex login has no code to paste.
    QCoro::Task<> submitCode(QString) override { co_return; }
    QCoro::Task<> cancel() override;
    QCoro::Task<> waitForCompletion() override;

    [[nodiscard]] QString loginID() const { return m_shared->loginID; }

private:
    struct Shared {
        std::shared_ptr<JSONLineChannel> channel;
        std::shared_ptr<ChannelCloser> closer;
        QString loginID;
        SignInProgress progress;
        std::unique_ptr<Deadline> timer;
    };

    CodexSignInSession(Clock &clock, CodexSession session, QUrl authURL, QString loginID,
                       std::chrono::milliseconds timeout);
    static QCoro::Task<> complete(std::shared_ptr<Shared> shared, CodexSession session);
    static QCoro::Task<> awaitCompletion(CodexSession session, QString loginID, SignInProgress progress);

    std::shared_ptr<Shared> m_shared;
};

class CodexSignInStarter : public UsageSignInStarting
{
public:
    struct Config {
        UsageLocate locate;
        JSONLineChannelFactory channelFactory;
        QString clientVersion;
        std::chrono::milliseconds timeout{600000};
        std::chrono::milliseconds handshakeTimeout{20000};
    };

    CodexSignInStarter(Config config, Clock &clock);

    [[nodiscard]] UsageProvider provider() const override { return UsageProvider::codex; }
    QCoro::Task<std::shared_ptr<UsageSignInHandle>> startSignIn(UsageAccount account) override;

private:
    Config m_config;
    Clock &m_clock;
};
