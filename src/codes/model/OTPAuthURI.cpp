/*
 * Turns scanned or typed text into a validated OTPAccount. Text without "://" is taken as a bare
 * Base32 secret. Otherwise it must be an otpauth URL whose host is totp: its path gives the label,
 * split at the first colon into issuer and account name, and its query gives the secret and the
 * optional settings. Each failure throws an OTPImportError, whose kind tells a non-OTP text, an
 * unsupported type and a bad key apart.
 */
#include "codes/model/OTPAuthURI.h"

#include "codes/model/Base32.h"
#include "codes/model/OTPImportError.h"

#include <QUrl>

namespace {

// Tab or any Unicode space separator; newlines and other control characters are not blanks, so
// trimmedBlanks keeps them.
bool isBlank(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

// A decimal integer as typed: an optional sign, one or more ASCII digits and nothing
// else, within qint64.
std::optional<qint64> decimalInteger(const QString &text)
{
    qsizetype start = 0;
    if (!text.isEmpty() && (text.at(0) == QLatin1Char('+') || text.at(0) == QLatin1Char('-')))
        start = 1;
    // Covers both an empty text and a lone sign: "+8" gives 8, while "", "+", "8 " and "6.0" give
    // none.
    if (start == text.size())
        return std::nullopt;
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    // Fails for values beyond qint64, such as a twenty-digit number, which gives none.
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

[[noreturn]] void invalidKey()
{
    throw OTPImportError(OTPImportError::Kind::invalidKey);
}

OTPAccount makeAccount(const QString &secretText, const QString &issuer, const QString &accountName,
                       const QHash<QString, QString> &query)
{
    // An empty decoded key is refused as invalidKey.
    const QByteArray secret = Base32::decode(secretText);
    if (secret.isEmpty())
        invalidKey();

    OTPAlgorithm algorithm = OTPAlgorithm::sha1;
    if (const auto it = query.constFind(QStringLiteral("algorithm")); it != query.constEnd()) {
        // Lower-cased first, so "SHA256" is accepted; a name outside the three, such as "md5",
        // throws.
        const auto parsed = OTPAlgorithms::fromRawValue(it.value().toLower());
        if (!parsed)
            invalidKey();
        algorithm = *parsed;
    }

    // A setting that is absent keeps its default: sha1, 6 digits, 30 seconds.
    qint64 digits = 6;
    if (const auto it = query.constFind(QStringLiteral("digits")); it != query.constEnd()) {
        const auto parsed = decimalInteger(it.value());
        if (!parsed || (*parsed != 6 && *parsed != 8))
            invalidKey();
        digits = *parsed;
    }

    qint64 period = 30;
    if (const auto it = query.constFind(QStringLiteral("period")); it != query.constEnd()) {
        const auto parsed = decimalInteger(it.value());
        if (!parsed || *parsed < 1 || *parsed > 300)
            invalidKey();
        period = *parsed;
    }

    OTPAccount account;
    // Each parse makes a fresh id and takes a new creation stamp, so parsing one URI twice gives
    // two accounts that differ in both.
    account.id = QUuid::createUuid();
    account.secret = secret;
    account.issuer = issuer;
    account.accountName = accountName;
    account.algorithm = algorithm;
    account.digits = digits;
    account.period = period;
    account.createdAt = OTPAccount::newCreationDate();
    account.validate();
    return account;
}

// The query items in order, each name lower-cased and each value percent-decoded; an
// item without "=" has an empty value, and a later item replaces an earlier one of the
// same name. A "+" stays a plus sign.
QHash<QString, QString> queryParameters(const QUrl &url)
{
    QHash<QString, QString> parameters;
    if (!url.hasQuery())
        return parameters;
    // Read fully encoded so that an encoded "&" or "=" inside a value cannot split it; each piece
    // is decoded after the split, so "secret=AB%26C&Digits=8" gives secret "AB&C" and digits "8".
    const QString query = url.query(QUrl::FullyEncoded);
    for (const QString &item : query.split(QLatin1Char('&'))) {
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? item : item.left(equals);
        const QString value = equals < 0 ? QString() : item.mid(equals + 1);
        // insert replaces an earlier item of the same lower-cased name.
        parameters.insert(QUrl::fromPercentEncoding(name.toLatin1()).toLower(),
                          QUrl::fromPercentEncoding(value.toLatin1()));
    }
    return parameters;
}

} // namespace

namespace OTPAuthURI {

QString trimmedBlanks(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text.at(start)))
        ++start;
    while (end > start && isBlank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

std::pair<QString, QString> splitLabel(const QString &label)
{
    // Split at the first colon only: "Mail:a:b" gives issuer "Mail" and account name "a:b".
    const qsizetype colon = label.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return {QString(), trimmedBlanks(label)};
    return {trimmedBlanks(label.left(colon)), trimmedBlanks(label.mid(colon + 1))};
}

OTPAccount parse(const QString &text)
{
    const QString trimmed = text.trimmed();
    // No "://" means a bare secret, with empty labels and default settings.
    if (!trimmed.contains(QLatin1String("://")))
        return makeAccount(trimmed, QString(), QString(), {});

    const QUrl url(trimmed, QUrl::StrictMode);
    // The scheme is compared without regard to case; an invalid URL or any other scheme is not an
    // OTP code.
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("otpauth"))
        throw OTPImportError(OTPImportError::Kind::notAnOTPCode);

    const QString host = url.host(QUrl::FullyDecoded).toLower();
    // A host such as "hotp" is refused as an unsupported type, carrying the lower-cased host text.
    if (host != QLatin1String("totp"))
        throw OTPImportError::unsupportedType(host);

    const QHash<QString, QString> parameters = queryParameters(url);

    QString label = url.path(QUrl::FullyDecoded);
    if (label.startsWith(QLatin1Char('/')))
        label.remove(0, 1);
    const auto [labelIssuer, accountName] = splitLabel(label);

    // The issuer parameter, trimmed of blanks, takes priority; the label's prefix is used only
    // when the parameter is absent or blank.
    QString issuer = trimmedBlanks(parameters.value(QStringLiteral("issuer")));
    if (issuer.isEmpty())
        issuer = labelIssuer;

    // The whole parameter map goes along so makeAccount can read the settings; a missing secret
    // parameter is passed on as empty text.
    return makeAccount(parameters.value(QStringLiteral("secret")), issuer, accountName, parameters);
}

} // namespace OTPAuthURI
