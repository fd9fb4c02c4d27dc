/*
 * Turns a failed poll or keychain read into a wait, chosen by the failure's type and kind. The
 * wait doubles with each consecutive failure and is capped at maximumDelay, and none is answered
 * where waiting would not help.
 */
#include "deploys/DeployBackoff.h"

#include "deploys/DeployAPIError.h"
#include "platform/KeychainError.h"

#include <algorithm>
#include <cmath>

namespace DeployBackoff {

double exponential(double base, qint64 failures)
{
    if (failures < 1)
        return 0;
    // The exponent is capped at 16, which keeps pow finite before the min with maximumDelay. For
    // example, base 60 with 3 failures gives 60 × 4 = 240 s, and with 5 failures gives 960, which
    // is cut to 900.
    const qint64 exponent = std::min<qint64>(failures, 17) - 1;
    return std::min(base * std::pow(2.0, static_cast<double>(exponent)), maximumDelay);
}

std::optional<double> delay(const std::exception &error, qint64 failures, double pollInterval)
{
    // The base is twice the platform's interval but never under 60 s; for example, an interval of
    // 45 s gives 90.
    const double base = std::max(2 * pollInterval, 60.0);
    if (const auto *api = dynamic_cast<const DeployAPIError *>(&error)) {
        switch (api->kind()) {
        case DeployAPIError::Kind::unauthorized:
            return exponential(base, failures);
        case DeployAPIError::Kind::http:
            // Only 5xx statuses back off; other HTTP statuses answer none.
            if (api->status() >= 500 && api->status() <= 599)
                return exponential(base, failures);
            return std::nullopt;
        case DeployAPIError::Kind::rateLimited:
            // A delay sent by the server takes precedence over the exponential one, still capped
            // at 900.
            if (const auto retryAfter = api->retryAfter())
                return std::min(*retryAfter, maximumDelay);
            return exponential(base, failures);
        case DeployAPIError::Kind::notConfigured:
        case DeployAPIError::Kind::invalidURL:
        case DeployAPIError::Kind::insecureURL:
        case DeployAPIError::Kind::invalidResponse:
        case DeployAPIError::Kind::answerTooLarge:
            return std::nullopt;
        }
        return std::nullopt;
    }
    if (const auto *transport = dynamic_cast<const DeployTransportError *>(&error)) {
        if (transport->code() == QNetworkReply::OperationCanceledError)
            return std::nullopt;
        return exponential(base, failures);
    }
    return std::nullopt;
}

std::optional<double> keychainDelay(const std::exception &error, qint64 failures)
{
    if (dynamic_cast<const KeychainError *>(&error))
        return exponential(60, failures);
    return std::nullopt;
}

} // namespace DeployBackoff
