#pragma once

#include "codes/model/OTPAccount.h"

#include <QHash>
#include <QString>

#include <utility>

// Reads one new account from a single-account key URI ("otpauth://totp/…") or from a
// bare Base32 setup key. Stateless.
namespace OTPAuthURI {

// A new, validated account with a fresh id and createdAt now. Throws OTPImportError:
// notAnOTPCode for text with "://" that is no URI or has another scheme,
// unsupportedType (with the lower-cased host) for any host but "totp", and invalidKey
// for a missing or bad key or an unusable "algorithm", "digits" or "period".
[[nodiscard]] OTPAccount parse(const QString &text);

// Splits a label at its first ":" into (issuer, account), each with blanks trimmed;
// without a colon the issuer is empty and the account is the whole label.
[[nodiscard]] std::pair<QString, QString> splitLabel(const QString &label);

// Spaces, tabs and the other Unicode space separators trimmed from both ends; line
// breaks stay.
[[nodiscard]] QString trimmedBlanks(const QString &text);

} // namespace OTPAuthURI
