#pragma once

#include <QString>

#include <optional>

// The HMAC hash of an authenticator account.
enum class OTPAlgorithm { sha1, sha256, sha512 };

namespace OTPAlgorithms {

// The stored text: "sha1", "sha256" or "sha512".
[[nodiscard]] QString rawValue(OTPAlgorithm algorithm);
// Exactly the three lower-case stored texts; anything else, "SHA1" included, gives none.
// Callers that take user input lower-case it first.
[[nodiscard]] std::optional<OTPAlgorithm> fromRawValue(const QString &rawValue);

} // namespace OTPAlgorithms
