#pragma once

#include "codes/model/MigrationBatch.h"

#include <QByteArray>
#include <QString>

// Reads the QR codes of an authenticator export: "otpauth-migration" URIs whose
// "data" parameter is the Base64 text of a protocol-buffers payload. Stateless.
namespace GoogleMigration {

// The batch in one QR code's text. Throws OTPImportError: singleAccountQR for an
// "otpauth" URI, emptyPayload for a payload without any account entry, and
// notAnOTPCode for anything else that is not a well-formed export.
[[nodiscard]] MigrationBatch decode(const QString &text);

// The batch in the decoded payload bytes. Throws ProtobufReader::Failure on malformed
// data (an entry with an empty key included) and OTPImportError(emptyPayload).
[[nodiscard]] MigrationBatch parsePayload(const QByteArray &payload);

} // namespace GoogleMigration
