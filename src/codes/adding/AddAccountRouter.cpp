/*
 * Turns QR texts read from an image or a window into either one account or an export batch, and
 * turns what was typed on the setup-key screen into an account. route tries the payloads in order
 * and returns the first that parses. It keeps only the first parse error and throws it once none
 * parses. manualAccount tidies the typed key, parses it with the key-URI parser, and then lays the
 * typed service, account name and nickname over the result.
 */
#include "codes/adding/AddAccountRouter.h"

#include "codes/model/GoogleMigration.h"
#include "codes/model/OTPAuthURI.h"
#include "codes/model/OTPImportError.h"

#include <QUrl>

#include <optional>

namespace {

QString withoutWhitespace(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        if (!c.isSpace())
            result.append(c);
    }
    return result;
}

} // namespace

namespace AddAccountRouter {

ScannedPayload route(const QStringList &payloads)
{
    std::optional<OTPImportError> remembered;
    for (const QString &payload : payloads) {
        const QString text = payload.trimmed();
        const QUrl url(text);
        // Text with no scheme, such as a plain word, is skipped here, so it can never replace the
        // error of a payload that did carry an OTP scheme.
        if (!url.isValid() || url.scheme().isEmpty())
            continue;
        const QString scheme = url.scheme().toLower();
        try {
            if (scheme == QLatin1String("otpauth-migration"))
                return ScannedPayload::migration(GoogleMigration::decode(text));
            if (scheme == QLatin1String("otpauth"))
                return ScannedPayload::single(OTPAuthURI::parse(text));
        } catch (const OTPImportError &error) {
            // Only the first failure is kept: for [a bad otpauth URI, a bad export code], the
            // otpauth error is the one thrown.
            if (!remembered)
                remembered = error;
        }
    }
    if (remembered)
        throw *remembered;
    throw OTPImportError(OTPImportError::Kind::notAnOTPCode);
}

OTPAccount manualAccount(const QString &key, const QString &service, const QString &accountName,
                         const QString &nickname)
{
    QString text = key.trimmed();
    // A URI keeps its text, while a bare key such as "JBSW Y3DP" becomes "JBSWY3DP" before it is
    // parsed.
    if (!text.contains(QLatin1String("://")))
        text = withoutWhitespace(text);

    OTPAccount account;
    try {
        account = OTPAuthURI::parse(text);
    } catch (const OTPImportError &error) {
        if (error.kind() == OTPImportError::Kind::unsupportedType)
            throw;
        throw OTPImportError(OTPImportError::Kind::invalidKey);
    } catch (...) {
        throw OTPImportError(OTPImportError::Kind::invalidKey);
    }

    const QString trimmedService = service.trimmed();
    const QString trimmedAccountName = accountName.trimmed();
    if (!trimmedService.isEmpty())
        account.issuer = trimmedService;
    if (!trimmedAccountName.isEmpty())
        account.accountName = trimmedAccountName;
    // The nickname is always replaced, even by an empty string, unlike the issuer and account
    // name, which keep their parsed values when the typed field is blank.
    account.nickname = nickname.trimmed();
    return account;
}

} // namespace AddAccountRouter
