#pragma once

#include <QtGlobal>

#include <exception>
#include <optional>

// How long to leave a platform (or its token's keychain item) alone after a failure.
// No delay (none) differs from a delay of 0: none means "poll again at the usual gap".
namespace DeployBackoff {

// The longest delay: 15 minutes.
inline constexpr double maximumDelay = 900;

// base × 2^(min(failures, 17) − 1), at most 900; 0 for fewer than one failure.
[[nodiscard]] double exponential(double base, qint64 failures);
// The delay after a failed poll; `failures` counts this one, `pollInterval` is the
// platform's normal interval in seconds.
[[nodiscard]] std::optional<double> delay(const std::exception &error, qint64 failures, double pollInterval);
// The delay after a failed read of a token from the keychain: every keychain failure
// backs off exponentially from 60 s, so a broken keychain is not asked again on every redraw.
[[nodiscard]] std::optional<double> keychainDelay(const std::exception &error, qint64 failures);

} // namespace DeployBackoff
