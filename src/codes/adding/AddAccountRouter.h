#pragma once

#include "codes/adding/ScannedPayload.h"
#include "codes/model/OTPAccount.h"

#include <QString>
#include <QStringList>

// Decides what the QR codes read from an image or a window mean, and builds the
// account of the setup-key screen. Stateless. Camera payloads do not come here: they
// go straight to the import model.
namespace AddAccountRouter {

// The first payload, in the decoder's order, that parses as a key URI or as an export
// QR code; plain text and other schemes are skipped. When none parses, throws the
// OTPImportError of the first one that had an OTP scheme, else notAnOTPCode.
[[nodiscard]] ScannedPayload route(const QStringList &payloads);

// A new account from what was typed on the setup-key screen: a key URI or a bare key
// (blanks anywhere in a bare key are dropped), with the service, account name and
// nickname laid over it. Throws OTPImportError: unsupportedType as the parser gives it,
// invalidKey for every other failure.
[[nodiscard]] OTPAccount manualAccount(const QString &key, const QString &service, const QString &accountName,
                                       const QString &nickname);

} // namespace AddAccountRouter
