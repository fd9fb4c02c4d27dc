#include "codes/model/GoogleMigration.h"

#include "codes/model/OTPAuthURI.h"
#include "codes/model/OTPImportError.h"
#include "codes/model/ProtobufReader.h"

#include <QUrl>

#include <openssl/crypto.h>

#include <variant>

namespace {

// One account entry: an importable account, or the name of one that cannot be imported.
struct Parsed {
    std::optional<OTPAccount> account;
    QString skippedName;
};

struct Wiped {
    QByteArray &bytes;
    ~Wiped()
    {
        if (!bytes.isEmpty())
            OPENSSL_cleanse(bytes.data(), std::size_t(bytes.size()));
    }
};

Parsed parseParameters(const QByteArray &entry)
{
    QByteArray secret;
    Wiped wipeSecret{secret};
    QString label;
    QString issuerField;
    quint64 hash = 0;
    quint64 digitCount = 0;
    quint64 type = 0;

    ProtobufReader reader(entry);
    while (!reader.atEnd()) {
        ProtobufReader::Field field = reader.readField();
        if (const auto *bytes = std::get_if<QByteArray>(&field.value)) {
            if (field.number == 1)
                secret = *bytes;
            else if (field.number == 2)
                label = QString::fromUtf8(*bytes);
            else if (field.number == 3)
                issuerField = QString::fromUtf8(*bytes);
        } else {
            const quint64 number = std::get<quint64>(field.value);
            if (field.number == 4)
                hash = number;
            else if (field.number == 5)
                digitCount = number;
            else if (field.number == 6)
                type = number;
        }
        if (auto *bytes = std::get_if<QByteArray>(&field.value); bytes && !bytes->isEmpty())
            OPENSSL_cleanse(bytes->data(), std::size_t(bytes->size()));
    }

    // Checked before the skip rules: an entry without a key spoils the whole QR code.
    if (secret.isEmpty())
        throw ProtobufReader::Failure();

    const auto [labelIssuer, accountName] = OTPAuthURI::splitLabel(label);
    QString issuer = OTPAuthURI::trimmedBlanks(issuerField);
    if (issuer.isEmpty())
        issuer = labelIssuer;

    // Counter-based (type 1) and MD5 (hash 4) accounts have no place in a TOTP list.
    if (type == 1 || hash == 4)
        return {std::nullopt, issuer.isEmpty() ? accountName : issuer};

    OTPAccount account;
    account.id = QUuid::createUuid();
    account.secret = secret;
    account.issuer = issuer;
    account.accountName = accountName;
    account.algorithm = hash == 2 ? OTPAlgorithm::sha256 : hash == 3 ? OTPAlgorithm::sha512 : OTPAlgorithm::sha1;
    account.digits = digitCount == 2 ? 8 : 6;
    account.period = 30;
    account.createdAt = OTPAccount::newCreationDate();
    return {account, QString()};
}

// The percent-decoded value of the first query item named exactly "data"; none when
// there is no such item or it has no "=".
std::optional<QString> dataParameter(const QUrl &url)
{
    if (!url.hasQuery())
        return std::nullopt;
    const QString query = url.query(QUrl::FullyEncoded);
    for (const QString &item : query.split(QLatin1Char('&'))) {
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        const QString name = QUrl::fromPercentEncoding((equals < 0 ? item : item.left(equals)).toLatin1());
        if (name != QLatin1String("data"))
            continue;
        if (equals < 0)
            return std::nullopt;
        return QUrl::fromPercentEncoding(item.mid(equals + 1).toLatin1());
    }
    return std::nullopt;
}

} // namespace

namespace GoogleMigration {

MigrationBatch parsePayload(const QByteArray &payload)
{
    MigrationBatch batch;
    bool sawEntry = false;
    ProtobufReader reader(payload);
    while (!reader.atEnd()) {
        const ProtobufReader::Field field = reader.readField();
        if (const auto *number = std::get_if<quint64>(&field.value)) {
            // The 64 bits as a signed number, as the exporter writes them.
            if (field.number == 3)
                batch.batchSize = qint64(*number);
            else if (field.number == 4)
                batch.batchIndex = qint64(*number);
            else if (field.number == 5)
                batch.batchId = qint64(*number);
        } else if (field.number == 1) {
            Parsed parsed = parseParameters(std::get<QByteArray>(field.value));
            if (parsed.account)
                batch.accounts.append(std::move(*parsed.account));
            else
                batch.skippedCounterBased.append(parsed.skippedName);
            sawEntry = true;
        }
    }
    if (!sawEntry)
        throw OTPImportError(OTPImportError::Kind::emptyPayload);
    return batch;
}

MigrationBatch decode(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Tolerant parsing keeps a "data" value whose "+" signs became literal spaces on
    // the way; the value itself is checked strictly as Base64 below.
    const QUrl url(trimmed, QUrl::TolerantMode);
    const QString scheme = url.isValid() ? url.scheme().toLower() : QString();
    if (scheme == QLatin1String("otpauth"))
        throw OTPImportError(OTPImportError::Kind::singleAccountQR);
    if (scheme != QLatin1String("otpauth-migration"))
        throw OTPImportError(OTPImportError::Kind::notAnOTPCode);

    const std::optional<QString> data = dataParameter(url);
    if (!data)
        throw OTPImportError(OTPImportError::Kind::notAnOTPCode);

    QString repaired = *data;
    repaired.replace(QLatin1Char('-'), QLatin1Char('+'));
    repaired.replace(QLatin1Char('_'), QLatin1Char('/'));
    repaired.replace(QLatin1Char(' '), QLatin1Char('+'));
    while (repaired.size() % 4 != 0)
        repaired.append(QLatin1Char('='));

    // Anything outside the Base64 alphabet, a line break included, fails the decoding;
    // toLatin1() turns other characters into "?", which fails too.
    auto decoded = QByteArray::fromBase64Encoding(repaired.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw OTPImportError(OTPImportError::Kind::notAnOTPCode);
    QByteArray payload = std::move(*decoded);
    Wiped wipePayload{payload};
    try {
        return parsePayload(payload);
    } catch (const ProtobufReader::Failure &) {
        throw OTPImportError(OTPImportError::Kind::notAnOTPCode);
    }
}

} // namespace GoogleMigration
