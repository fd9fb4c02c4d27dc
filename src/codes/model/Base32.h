#pragma once

#include <QByteArray>
#include <QString>

// Setup keys in the RFC 4648 Base32 alphabet. Stateless.
namespace Base32 {

// The bytes of a typed or scanned key. Letter case is ignored and spaces, hyphens
// and "=" are removed wherever they stand; any other character outside the alphabet
// throws OTPImportError(invalidKey). Leftover bits at the end are dropped, so one
// symbol gives no byte. Empty input gives empty bytes; callers reject empty keys.
[[nodiscard]] QByteArray decode(const QString &text);

} // namespace Base32
