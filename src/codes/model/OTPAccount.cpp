/*
 * Implements the account value: creation stamps that never repeat, wiping the secret, validation,
 * the display texts, and a strict JSON round trip in two date forms. toJson builds the object, and
 * encodeJson writes that object out pair by pair in a fixed key order. fromJson first checks the
 * JSON type of each required key, then reads each field through the helpers above it, returning
 * none at the first failure. Range checks on digits and period are left to validate(), which a
 * caller runs on its own.
 */
#include "codes/model/OTPAccount.h"

#include "codes/model/OTPImportError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRegularExpression>
#include <QStringList>

#include <openssl/crypto.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace {

// Joins issuer and account name in subtitle() and detail().
const QString separator = QStringLiteral(" \u00B7 ");

// 2001-01-01 00:00:00 UTC in milliseconds since 1970.
constexpr qint64 referenceDateMSecs = 978307200LL * 1000;
// Dates further out than this (about 100 000 years either way) are not dates an
// account was created at; refusing them keeps every conversion inside qint64.
constexpr double maximumDateSeconds = 3.2e12;

// The ISO form drops milliseconds; the number form keeps them as a fraction, so 1500 ms past the
// reference date is written as 1.5.
QJsonValue dateValue(const QDateTime &date, OTPAccount::DateEncoding encoding)
{
    if (encoding == OTPAccount::DateEncoding::iso8601)
        return date.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
    return double(date.toMSecsSinceEpoch() - referenceDateMSecs) / 1000.0;
}

// Gives none for the wrong JSON type, text not in the strict form, a date outside years 1 to 9999
// in UTC, or a number that is not finite or lies beyond the bound.
std::optional<QDateTime> dateFromValue(const QJsonValue &value, OTPAccount::DateEncoding encoding)
{
    if (encoding == OTPAccount::DateEncoding::iso8601) {
        if (!value.isString())
            return std::nullopt;
        // Internet date-time: a full date, a time and an explicit offset.
        static const QRegularExpression form(
            QStringLiteral(R"(^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(Z|[+-][0-9]{2}:[0-9]{2})$)"));
        const QString text = value.toString();
        if (!form.match(text).hasMatch())
            return std::nullopt;
        // Converted to UTC first, so the year check applies to the date that dateValue would write
        // back.
        const QDateTime date = QDateTime::fromString(text, Qt::ISODate).toUTC();
        // An offset can push a date past year 1 or 9999 in UTC, where it has no
        // four-digit form to be written back in.
        if (!date.isValid() || date.date().year() < 1 || date.date().year() > 9999)
            return std::nullopt;
        return date;
    }
    if (!value.isDouble())
        return std::nullopt;
    const double seconds = value.toDouble();
    // The bound keeps the arithmetic in range: 3.2e12 seconds is 3.2e15 ms, far below qint64's
    // roughly 9.2e18, so neither llround nor adding the reference offset can overflow. NaN and
    // infinities are refused by isfinite before the comparison.
    if (!std::isfinite(seconds) || std::fabs(seconds) > maximumDateSeconds)
        return std::nullopt;
    // Rounded to the nearest millisecond: 0.0004 s becomes 0 ms and 0.0006 s becomes 1 ms.
    const auto msecs = qint64(std::llround(seconds * 1000.0)) + referenceDateMSecs;
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
}

// A JSON number that is a whole number within qint64, as a Swift Int would decode it.
std::optional<qint64> integerFromValue(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    // toInteger returns its default when the number is not a whole qint64, so asking with two
    // defaults tells a failure from a real 0 or 1: 30 gives 30 both times, while 2.5 gives 0 and
    // then 1 and is refused.
    const qint64 first = value.toInteger(0);
    const qint64 second = value.toInteger(1);
    if (first != second)
        return std::nullopt;
    return first;
}

// A canonical 36-character UUID in either letter case; QUuid alone also takes braces.
std::optional<QUuid> uuidFromText(const QString &text)
{
    // Requires hyphens at positions 8, 13, 18 and 23 and hex digits everywhere else, so braced or
    // hyphen-less text fails before it reaches QUuid::fromString.
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != QLatin1Char('-'))
                return std::nullopt;
        } else if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                     (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
                     (c >= QLatin1Char('A') && c <= QLatin1Char('F')))) {
            return std::nullopt;
        }
    }
    return QUuid::fromString(text);
}

std::optional<QString> optionalText(const QJsonObject &object, QLatin1String key, bool *ok)
{
    const QJsonValue value = object.value(key);
    // An absent or null key means no value and leaves *ok untouched. Any other non-string type
    // clears *ok, and the empty text returned with it is then thrown away by the caller's check.
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        *ok = false;
    return value.toString();
}

// One JSON value as compact text, written by Qt's own serializer.
QByteArray compactValue(const QJsonValue &value)
{
    // Wrapping the value in a one-element array lets any value, a bare string included, go through
    // QJsonDocument. The compact output is the value between "[" and "]", so cutting the first and
    // last byte turns ["abc"] into "abc", quotes kept.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

} // namespace

QDateTime OTPAccount::newCreationDate()
{
    // Imports may parse off the main thread, so the last stamp is claimed atomically.
    static std::atomic<qint64> lastMSecs{std::numeric_limits<qint64>::min()};
    // The stamp starts at qint64's minimum, so the first call simply returns the current time.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    qint64 last = lastMSecs.load();
    qint64 next = 0;
    do {
        // The later of now and one past the last stamp: two calls within millisecond 1000 give
        // 1000 and then 1001, and a clock that steps back still gets last + 1.
        next = std::max(now, last + 1);
    } while (!lastMSecs.compare_exchange_weak(last, next));
    return QDateTime::fromMSecsSinceEpoch(next, Qt::UTC);
}

void OTPAccount::wipeSecret()
{
    // Bytes the array does not own (a literal, raw data) may be read-only, and are not
    // a copy this process made of the key; those are only let go.
    if (!secret.isEmpty() && secret.data_ptr().isMutable())
        OPENSSL_cleanse(const_cast<char *>(secret.constData()), std::size_t(secret.size()));
    // Drops this array's reference whether or not its bytes were wiped.
    secret.clear();
}

void OTPAccount::validate() const
{
    // Any single failure gives invalidKey: an empty secret, 7 digits, or a period of 0 or 301.
    if (secret.isEmpty() || (digits != 6 && digits != 8) || period < 1 || period > 300)
        throw OTPImportError(OTPImportError::Kind::invalidKey);
}

QString OTPAccount::displayName() const
{
    // With nickname "Work", issuer "Mail" and account name "a@b", the result is "Work"; with no
    // nickname it is "Mail".
    if (!nickname.isEmpty())
        return nickname;
    if (!issuer.isEmpty())
        return issuer;
    return accountName;
}

QString OTPAccount::subtitle() const
{
    QStringList parts;
    for (const QString &part : {issuer, accountName}) {
        if (!part.isEmpty())
            parts.append(part);
    }
    return parts.join(separator);
}

QString OTPAccount::detail() const
{
    const QString name = displayName();
    QStringList parts;
    for (const QString &part : {issuer, accountName}) {
        // Continuing that example: with nickname "Work" both parts remain, giving "Mail · a@b";
        // without the nickname "Mail" is the display name and is left out, giving "a@b".
        if (!part.isEmpty() && part != name)
            parts.append(part);
    }
    if (parts.isEmpty())
        return website.value_or(QString());
    return parts.join(separator);
}

QJsonObject OTPAccount::toJson(DateEncoding dateEncoding) const
{
    QJsonObject object;
    // Upper-case without braces, a form that uuidFromText accepts back.
    object.insert(QLatin1String("id"), id.toString(QUuid::WithoutBraces).toUpper());
    // The secret is stored as padded base64 text, which fromJson requires.
    object.insert(QLatin1String("secret"), QString::fromLatin1(secret.toBase64()));
    object.insert(QLatin1String("issuer"), issuer);
    object.insert(QLatin1String("accountName"), accountName);
    object.insert(QLatin1String("nickname"), nickname);
    object.insert(QLatin1String("algorithm"), OTPAlgorithms::rawValue(algorithm));
    object.insert(QLatin1String("digits"), digits);
    object.insert(QLatin1String("period"), period);
    // An absent optional field gets no key rather than a null; fromJson treats a missing key and a
    // null alike.
    if (colorHex)
        object.insert(QLatin1String("colorHex"), *colorHex);
    object.insert(QLatin1String("isPinned"), isPinned);
    object.insert(QLatin1String("createdAt"), dateValue(createdAt, dateEncoding));
    if (website)
        object.insert(QLatin1String("website"), *website);
    return object;
}

QByteArray OTPAccount::encodeJson(DateEncoding dateEncoding) const
{
    // QJsonObject keeps its keys sorted, so the object is written key by key in field order.
    static const char *const fieldOrder[] = {"id",     "secret", "issuer",   "accountName", "nickname",  "algorithm",
                                             "digits", "period", "colorHex", "isPinned",    "createdAt", "website"};
    const QJsonObject object = toJson(dateEncoding);
    QByteArray json = "{";
    for (const char *key : fieldOrder) {
        const auto it = object.constFind(QLatin1String(key));
        // An absent colorHex or website has no entry in the object and is skipped here.
        if (it == object.constEnd())
            continue;
        // The text holds only "{" before the first pair, so a comma goes in front of every later
        // pair.
        if (json.size() > 1)
            json += ',';
        // The key also passes through compactValue so it is written as a quoted JSON string.
        json += compactValue(QString::fromLatin1(key));
        json += ':';
        json += compactValue(it.value());
    }
    json += '}';
    return json;
}

std::optional<OTPAccount> OTPAccount::fromJson(const QJsonObject &object, DateEncoding dateEncoding)
{
    const QJsonValue id = object.value(QLatin1String("id"));
    const QJsonValue secret = object.value(QLatin1String("secret"));
    const QJsonValue issuer = object.value(QLatin1String("issuer"));
    const QJsonValue accountName = object.value(QLatin1String("accountName"));
    const QJsonValue nickname = object.value(QLatin1String("nickname"));
    const QJsonValue algorithm = object.value(QLatin1String("algorithm"));
    const QJsonValue isPinned = object.value(QLatin1String("isPinned"));
    // A missing key, a number under "issuer" or a string under "isPinned" each give none here;
    // digits, period and createdAt are type-checked by their own helpers further down.
    if (!id.isString() || !secret.isString() || !issuer.isString() || !accountName.isString() || !nickname.isString() ||
        !algorithm.isString() || !isPinned.isBool())
        return std::nullopt;

    OTPAccount account;
    const auto uuid = uuidFromText(id.toString());
    if (!uuid)
        return std::nullopt;
    account.id = *uuid;

    // Aborting on decoding errors refuses characters outside the base64 alphabet; the length check
    // also refuses text whose length is not a multiple of four, such as a three-character secret,
    // even where its bits alone could be decoded. An empty string passes both checks and gives an
    // empty secret.
    auto decoded =
        QByteArray::fromBase64Encoding(secret.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || secret.toString().size() % 4 != 0)
        return std::nullopt;
    account.secret = *decoded;

    account.issuer = issuer.toString();
    account.accountName = accountName.toString();
    account.nickname = nickname.toString();

    const auto hash = OTPAlgorithms::fromRawValue(algorithm.toString());
    if (!hash)
        return std::nullopt;
    account.algorithm = *hash;

    const auto digits = integerFromValue(object.value(QLatin1String("digits")));
    const auto period = integerFromValue(object.value(QLatin1String("period")));
    if (!digits || !period)
        return std::nullopt;
    // Any whole qint64 is stored as it stands; 7 digits or a period of 0 get through here.
    account.digits = *digits;
    account.period = *period;

    bool ok = true;
    // Both optional fields share one flag, so a bad type in either one fails the whole decode.
    account.colorHex = optionalText(object, QLatin1String("colorHex"), &ok);
    account.website = optionalText(object, QLatin1String("website"), &ok);
    if (!ok)
        return std::nullopt;

    account.isPinned = isPinned.toBool();

    // The date must be in the encoding the caller asks for: a number handed to ISO decoding, or
    // text handed to number decoding, gives none.
    const auto createdAt = dateFromValue(object.value(QLatin1String("createdAt")), dateEncoding);
    if (!createdAt)
        return std::nullopt;
    account.createdAt = *createdAt;
    return account;
}

std::optional<OTPAccount> OTPAccount::decodeJson(const QByteArray &json, DateEncoding dateEncoding)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // A syntax error, or an array or scalar at the top level, gives none.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return fromJson(document.object(), dateEncoding);
}

int OTPAccount::digitCount() const
{
    // Clamped for the int property, so a stored 2^40 reads as INT_MAX instead of wrapping around.
    return int(std::clamp<qint64>(digits, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

int OTPAccount::periodSeconds() const
{
    return int(std::clamp<qint64>(period, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

std::optional<QString> OTPAccount::tooLongLabel() const
{
    // Checked in this order, and the first label over labelLimit names the message; the website
    // comes last, and only when present.
    const std::pair<const QString *, const char *> labels[] = {
        {&issuer, "The service"},
        {&accountName, "The email or username"},
        {&nickname, "The nickname"},
    };
    for (const auto &[text, name] : labels) {
        if (text->size() > labelLimit)
            return QStringLiteral("%1 is too long (over %2 characters).").arg(QLatin1String(name)).arg(labelLimit);
    }
    if (website && website->size() > labelLimit)
        return QStringLiteral("The website is too long (over %1 characters).").arg(labelLimit);
    return std::nullopt;
}
