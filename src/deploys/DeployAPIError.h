#pragma once

#include "deploys/DeployPlatform.h"
#include "platform/UserError.h"

#include <QNetworkCookie>
#include <QNetworkReply>
#include <QString>

#include <exception>
#include <optional>

// The failure of a platform request; every case names the platform it concerns and
// message() is the finished sentence shown to the user.
class DeployAPIError : public UserError
{
public:
    enum class Kind {
        notConfigured,
        invalidURL,
        insecureURL,
        unauthorized,
        http,
        rateLimited,
        invalidResponse,
        answerTooLarge
    };

    [[nodiscard]] static DeployAPIError notConfigured(DeployPlatform platform);
    [[nodiscard]] static DeployAPIError invalidURL(DeployPlatform platform);
    [[nodiscard]] static DeployAPIError insecureURL(DeployPlatform platform);
    [[nodiscard]] static DeployAPIError unauthorized(DeployPlatform platform);
    [[nodiscard]] static DeployAPIError http(DeployPlatform platform, int status, std::optional<QString> message);
    [[nodiscard]] static DeployAPIError rateLimited(DeployPlatform platform, std::optional<double> retryAfter);
    [[nodiscard]] static DeployAPIError invalidResponse(DeployPlatform platform);
    // The answer went past the size every answer is read up to.
    [[nodiscard]] static DeployAPIError answerTooLarge(DeployPlatform platform);

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] DeployPlatform platform() const { return m_platform; }
    // The HTTP status of an http error; 0 otherwise.
    [[nodiscard]] int status() const { return m_status; }
    // The platform's own message found in the answer of an http error.
    [[nodiscard]] const std::optional<QString> &serverMessage() const { return m_serverMessage; }
    // The seconds a rate-limited answer asked to wait.
    [[nodiscard]] std::optional<double> retryAfter() const { return m_retryAfter; }

    bool operator==(const DeployAPIError &other) const;

private:
    DeployAPIError(Kind kind, DeployPlatform platform, int status, std::optional<QString> serverMessage,
                   std::optional<double> retryAfter);
    static QString describe(Kind kind, DeployPlatform platform, int status, const std::optional<QString> &message,
                            std::optional<double> retryAfter);

    Kind m_kind;
    DeployPlatform m_platform;
    int m_status;
    std::optional<QString> m_serverMessage;
    std::optional<double> m_retryAfter;
};

// A request that got no HTTP answer: time-out, refused connection, unknown host, or a
// cancelled request (code OperationCanceledError). The code says which, so the poller
// can tell a cancellation from a failure and back off on the others. message() is a
// finished sentence that names the platform ("Couldn't reach Vercel: …"); `systemText`
// is the network layer's own account, used where the code alone says too little.
class DeployTransportError : public UserError
{
public:
    DeployTransportError(DeployPlatform platform, QNetworkReply::NetworkError code, const QString &systemText = {});

    [[nodiscard]] DeployPlatform platform() const { return m_platform; }
    [[nodiscard]] QNetworkReply::NetworkError code() const { return m_code; }

private:
    static QString describe(DeployPlatform platform, QNetworkReply::NetworkError code, const QString &systemText);

    DeployPlatform m_platform;
    QNetworkReply::NetworkError m_code;
};

// Whether a failure is the request's own cancellation (the caller's, or the network
// layer's for a request it aborted), which is never shown or counted.
[[nodiscard]] bool isDeployCancellation(const std::exception_ptr &error);
// The finished sentence of any failure.
[[nodiscard]] QString describeDeployFailure(const std::exception_ptr &error);
