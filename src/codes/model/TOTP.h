#pragma once

#include "codes/model/OTPAlgorithm.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

// Time-based one-time codes: the HMAC truncation of RFC 4226 over the time-step
// counter of RFC 6238. Stateless.
namespace TOTP {

// The code for `instant`, exactly the clamped digit count long. Takes any input: digit
// counts are clamped to 1…10 (10 digits are the full 31-bit number, unreduced),
// periods below 1 count as 1, instants before 1970 use counter 0, and any key,
// the empty one included, is accepted. Throws only if the crypto library itself fails.
[[nodiscard]] QString code(const QByteArray &secret, const QDateTime &instant, OTPAlgorithm algorithm, qint64 digits,
                           qint64 period);

} // namespace TOTP
