/*
 * Builds the sentence shown to the user for each deploy failure once, in the constructor, and
 * keeps the parts it came from so callers can branch on kind, status or code. The static factories
 * decide which parts each kind carries: only http has a status and a server message, and only
 * rateLimited has a retry delay. Every other kind stores 0 and none. The two free functions
 * rethrow an exception_ptr so its type can be matched: one decides whether it is a cancellation,
 * the other gets its sentence.
 */
#include "deploys/DeployAPIError.h"

#include "platform/Cancellation.h"

#include <cmath>
#include <limits>

// describe runs while the UserError base is built, before any member is set, so it is static and
// works only from the arguments.
DeployAPIError::DeployAPIError(Kind kind, DeployPlatform platform, int status, std::optional<QString> serverMessage,
                               std::optional<double> retryAfter)
    : UserError(describe(kind, platform, status, serverMessage, retryAfter))
    , m_kind(kind)
    , m_platform(platform)
    , m_status(status)
    , m_serverMessage(std::move(serverMessage))
    , m_retryAfter(retryAfter)
{}

DeployAPIError DeployAPIError::notConfigured(DeployPlatform platform)
{
    return {Kind::notConfigured, platform, 0, std::nullopt, std::nullopt};
}

DeployAPIError DeployAPIError::invalidURL(DeployPlatform platform)
{
    return {Kind::invalidURL, platform, 0, std::nullopt, std::nullopt};
}

DeployAPIError DeployAPIError::insecureURL(DeployPlatform platform)
{
    return {Kind::insecureURL, platform, 0, std::nullopt, std::nullopt};
}

DeployAPIError DeployAPIError::unauthorized(DeployPlatform platform)
{
    return {Kind::unauthorized, platform, 0, std::nullopt, std::nullopt};
}

DeployAPIError DeployAPIError::http(DeployPlatform platform, int status, std::optional<QString> message)
{
    return {Kind::http, platform, status, std::move(message), std::nullopt};
}

DeployAPIError DeployAPIError::rateLimited(DeployPlatform platform, std::optional<double> retryAfter)
{
    return {Kind::rateLimited, platform, 0, std::nullopt, retryAfter};
}

DeployAPIError DeployAPIError::invalidResponse(DeployPlatform platform)
{
    return {Kind::invalidResponse, platform, 0, std::nullopt, std::nullopt};
}

DeployAPIError DeployAPIError::answerTooLarge(DeployPlatform platform)
{
    return {Kind::answerTooLarge, platform, 0, std::nullopt, std::nullopt};
}

// Every stored part is compared but not the message, which describe derives from these same parts.
bool DeployAPIError::operator==(const DeployAPIError &other) const
{
    return m_kind == other.m_kind && m_platform == other.m_platform && m_status == other.m_status &&
           m_serverMessage == other.m_serverMessage && m_retryAfter == other.m_retryAfter;
}

QString DeployAPIError::describe(Kind kind, DeployPlatform platform, int status, const std::optional<QString> &message,
                                 std::optional<double> retryAfter)
{
    const QString name = DeployPlatforms::displayName(platform);
    switch (kind) {
    case Kind::notConfigured:
        return QStringLiteral("Add your ") + name + QStringLiteral(" token in Settings.");
    case Kind::invalidURL: {
        QString text = QStringLiteral("That doesn't look like a ") + name + QStringLiteral(" URL");
        // The hint appears only for a platform that has a field, whose placeholder shows the
        // expected form; a platform without one ends with "URL.".
        if (const auto field = DeployPlatforms::field(platform))
            text += QStringLiteral(" \u2014 try ") + field->placeholder;
        return text + QLatin1Char('.');
    }
    case Kind::insecureURL:
        return QStringLiteral("Use https for ") + name +
               QStringLiteral(". Plain http is only allowed for localhost, .local and private network addresses.");
    case Kind::unauthorized:
        return name + QStringLiteral(" rejected the API token.");
    case Kind::http:
        if (message)
            return name + QStringLiteral(" returned HTTP ") + QString::number(status) + QStringLiteral(": ") + *message;
        return name + QStringLiteral(" returned HTTP ") + QString::number(status) + QLatin1Char('.');
    case Kind::rateLimited: {
        // A delay that is not a finite number of whole seconds reads as no delay.
        constexpr double largest = 9.2e18;
        // The finiteness check and the bound just under 2^63 keep the conversion to qint64
        // defined. For example, 12.7 truncates to 12 and reads "retrying in 12s.", while NaN,
        // infinity or 1e19 fall through to the sentence without a delay.
        if (retryAfter && std::isfinite(*retryAfter) && std::abs(*retryAfter) < largest) {
            const auto seconds = static_cast<qint64>(std::trunc(*retryAfter));
            return name + QStringLiteral(" is rate limiting Varnelo \u2014 retrying in ") + QString::number(seconds) +
                   QStringLiteral("s.");
        }
        return name + QStringLiteral(" is rate limiting Varnelo.");
    }
    case Kind::invalidResponse:
        return name + QStringLiteral(" sent a response Varnelo couldn't read.");
    case Kind::answerTooLarge:
        return name + QStringLiteral(" sent a response larger than 10 MB, so Varnelo stopped reading it.");
    }
    // Reached only for a value outside the listed enumerators, since each of them returns inside
    // the switch.
    return name;
}

DeployTransportError::DeployTransportError(DeployPlatform platform, QNetworkReply::NetworkError code,
                                           const QString &systemText)
    : UserError(describe(platform, code, systemText))
    , m_platform(platform)
    , m_code(code)
{}

QString DeployTransportError::describe(DeployPlatform platform, QNetworkReply::NetworkError code,
                                       const QString &systemText)
{
    QString reason;
    switch (code) {
    case QNetworkReply::TimeoutError:
        reason = QStringLiteral("the request timed out.");
        break;
    case QNetworkReply::HostNotFoundError:
        reason = QStringLiteral("its server's address wasn't found. Check your internet connection.");
        break;
    case QNetworkReply::ConnectionRefusedError:
        reason = QStringLiteral("the server refused the connection.");
        break;
    case QNetworkReply::RemoteHostClosedError:
        reason = QStringLiteral("the server closed the connection.");
        break;
    case QNetworkReply::SslHandshakeFailedError:
        reason = QStringLiteral("the secure connection failed.");
        break;
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
        reason = QStringLiteral("the network is unavailable. Check your internet connection.");
        break;
    case QNetworkReply::OperationCanceledError:
        reason = QStringLiteral("the request was cancelled.");
        break;
    // Codes without their own wording use the network layer's text, trimmed and given a final
    // period. For example, "Connection reset" becomes "Couldn't reach <name>: Connection reset.",
    // and an empty text becomes "the request failed.".
    default: {
        reason = systemText.trimmed();
        if (reason.isEmpty())
            reason = QStringLiteral("the request failed.");
        else if (!reason.endsWith(QLatin1Char('.')))
            reason += QLatin1Char('.');
        break;
    }
    }
    return QStringLiteral("Couldn't reach ") + DeployPlatforms::displayName(platform) + QStringLiteral(": ") + reason;
}

// The catch clauses sort the error by type. A transport error counts as a cancellation only with
// code OperationCanceledError, and any other type, including non-std exceptions, does not.
bool isDeployCancellation(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CancelledError &) {
        return true;
    } catch (const DeployTransportError &transport) {
        return transport.code() == QNetworkReply::OperationCanceledError;
    } catch (...) {
    }
    return false;
}

// Any std::exception goes through the free describe overload for exceptions; a thrown value of
// another type gets the generic sentence.
QString describeDeployFailure(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return describe(e);
    } catch (...) {
    }
    return QStringLiteral("Unknown error.");
}
