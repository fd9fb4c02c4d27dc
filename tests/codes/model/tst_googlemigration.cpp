/*
 * Tests the decoder of migration export URIs, the protocol-buffer reader beneath it, and the
 * session that gathers the QR-code batches of one export. Payloads are built with ProtobufWriter,
 * either through entry, which writes an account's fields by number, or byte by byte to make them
 * malformed. decode turns a URI into a MigrationBatch of accounts, names of skipped entries, and
 * batch index, size and id, or it throws OTPImportError. importError turns that throw into a
 * value, so data-driven rows can compare its kind. MigrationSession::add takes batches one at a
 * time and reports progress until every index of one export is in.
 */
#include "ProtobufWriter.h"
#include "codes/model/GoogleMigration.h"
#include "codes/model/MigrationSession.h"
#include "codes/model/OTPImportError.h"
#include "codes/model/ProtobufReader.h"

#include "support/TestMain.h"

#include <functional>

namespace {

// A fixed key used wherever any valid secret will do; decoded secrets are compared against it.
const QByteArray helloKey = QByteArray::fromHex("48656c6c6f21deadbeef");

// One account entry; a field left as none is not written.
QByteArray entry(const std::optional<QByteArray> &secret, const std::optional<QString> &label = std::nullopt,
                 const std::optional<QString> &issuer = std::nullopt, std::optional<quint64> hash = std::nullopt,
                 std::optional<quint64> digits = std::nullopt, std::optional<quint64> type = std::nullopt)
{
    // Field numbers as the decoder reads them: 1 secret, 2 label, 3 issuer, 4 hash, 5 digit count,
    // 6 type. A field is written only when given, so tests can leave out the key or rely on
    // defaults.
    ProtobufWriter writer;
    if (secret)
        writer.bytesField(1, *secret);
    if (label)
        writer.textField(2, *label);
    if (issuer)
        writer.textField(3, *issuer);
    if (hash)
        writer.varintField(4, *hash);
    if (digits)
        writer.varintField(5, *digits);
    if (type)
        writer.varintField(6, *type);
    return writer.bytes();
}

// Returns the OTPImportError that action throws, or none when action returns normally; any other
// exception passes through to the test.
std::optional<OTPImportError> importError(const std::function<void()> &action)
{
    try {
        action();
    } catch (const OTPImportError &error) {
        return error;
    }
    return std::nullopt;
}

MigrationBatch batch(qint64 index, qint64 size, qint64 id, const QString &issuer = QStringLiteral("Acme"))
{
    // One batch holding one account and one skipped name, both tagged with issuer, so session
    // tests can tell which batches were kept and in what order.
    MigrationBatch batch;
    batch.batchIndex = index;
    batch.batchSize = size;
    batch.batchId = id;
    OTPAccount account;
    account.id = QUuid::createUuid();
    account.secret = helloKey;
    account.issuer = issuer;
    batch.accounts.append(account);
    batch.skippedCounterBased.append(issuer + QStringLiteral(" counter"));
    return batch;
}

QStringList issuers(const QList<OTPAccount> &accounts)
{
    // Issuers in the order the session returns its accounts.
    QStringList names;
    for (const OTPAccount &account : accounts)
        names.append(account.issuer);
    return names;
}

} // namespace

class TestGoogleMigration : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decodesAnExport()
    {
        ProtobufWriter payload;
        // Five entries: two plain ones, one of type 1, one with a padded label and a blank issuer,
        // and one with hash 4. The batch fields that follow set size 1, index 0 and id 42.
        payload.bytesField(1, entry(helloKey, "Acme:alice@example.com", "Acme", 1, 1, 2))
            .bytesField(1, entry(QByteArray(20, 'b'), "bob", "Beta", 2, 2, 2))
            .bytesField(1, entry(QByteArray("c"), "Gamma:counter", std::nullopt, 1, 1, 1))
            .bytesField(1, entry(QByteArray(64, 'd'), "  Delta : carol ", " \t ", 3, 1, 2))
            .bytesField(1, entry(QByteArray("e"), "dave", std::nullopt, 4, 1, 2))
            .varintField(2, 1) // the format version, not looked at
            .varintField(3, 1)
            .varintField(4, 0)
            .varintField(5, 42);

        // Taken before decoding, so each creation date can be checked to fall at or after it.
        const QDateTime before = QDateTime::currentDateTimeUtc();
        const MigrationBatch result = GoogleMigration::decode(payload.migrationUri());
        // Creation dates run ahead of the clock when accounts are made faster than one a
        // millisecond; the next one handed out is still later than these.
        const QDateTime after = OTPAccount::newCreationDate();

        QCOMPARE(result.batchIndex, 0);
        QCOMPARE(result.batchSize, 1);
        QCOMPARE(result.batchId, 42);
        // The two unkept entries are named here: the type-1 entry under its label's issuer part,
        // and the hash-4 entry, whose label has no colon, under the whole label.
        QCOMPARE(result.skippedCounterBased, (QList<QString>{QStringLiteral("Gamma"), QStringLiteral("dave")}));
        QCOMPARE(result.accounts.size(), 3);

        const OTPAccount &acme = result.accounts.at(0);
        QCOMPARE(acme.secret, helloKey);
        QCOMPARE(acme.issuer, QStringLiteral("Acme"));
        QCOMPARE(acme.accountName, QStringLiteral("alice@example.com"));
        // Hash 1 reads as SHA-1 and digit value 1 as six digits; beta's 2 and 2 read as SHA-256
        // and eight digits.
        QCOMPARE(acme.algorithm, OTPAlgorithm::sha1);
        QCOMPARE(acme.digits, 6);

        const OTPAccount &beta = result.accounts.at(1);
        QCOMPARE(beta.secret, QByteArray(20, 'b'));
        QCOMPARE(beta.issuer, QStringLiteral("Beta"));
        QCOMPARE(beta.accountName, QStringLiteral("bob"));
        QCOMPARE(beta.algorithm, OTPAlgorithm::sha256);
        QCOMPARE(beta.digits, 8);

        // A blank issuer field gives way to the label's issuer.
        const OTPAccount &delta = result.accounts.at(2);
        // Issuer and account name are trimmed on both sides of the label's colon.
        QCOMPARE(delta.issuer, QStringLiteral("Delta"));
        QCOMPARE(delta.accountName, QStringLiteral("carol"));
        QCOMPARE(delta.algorithm, OTPAlgorithm::sha512);
        QCOMPARE(delta.digits, 6);

        // Accounts of one import keep the order they were made in, in storage too: each
        // is created strictly after the one before, and the stored seconds keep that.
        for (qsizetype i = 1; i < result.accounts.size(); ++i) {
            const OTPAccount &earlier = result.accounts.at(i - 1);
            const OTPAccount &later = result.accounts.at(i);
            QVERIFY(earlier.createdAt < later.createdAt);
            const auto storedEarlier =
                OTPAccount::decodeJson(earlier.encodeJson(OTPAccount::DateEncoding::secondsSinceReferenceDate),
                                       OTPAccount::DateEncoding::secondsSinceReferenceDate);
            const auto storedLater =
                OTPAccount::decodeJson(later.encodeJson(OTPAccount::DateEncoding::secondsSinceReferenceDate),
                                       OTPAccount::DateEncoding::secondsSinceReferenceDate);
            QVERIFY(storedEarlier && storedLater);
            QVERIFY(storedEarlier->createdAt < storedLater->createdAt);
        }
        // Fields the export does not carry take defaults: a 30-second period and no nickname,
        // colour, website or pin. validate must accept each account.
        for (const OTPAccount &account : result.accounts) {
            QCOMPARE(account.period, 30);
            QVERIFY(account.nickname.isEmpty());
            QVERIFY(!account.colorHex && !account.website && !account.isPinned);
            QVERIFY(account.createdAt >= before && account.createdAt < after);
            account.validate();
        }
        // Each account gets its own new id.
        QVERIFY(acme.id != beta.id && beta.id != delta.id && !acme.id.isNull());
    }

    void entryDefaults()
    {
        ProtobufWriter payload;
        payload.bytesField(1, entry(helloKey, "alice"));
        const MigrationBatch result = GoogleMigration::decode(payload.migrationUri());
        QCOMPARE(result.accounts.size(), 1);
        const OTPAccount &account = result.accounts.first();
        QCOMPARE(account.algorithm, OTPAlgorithm::sha1);
        QCOMPARE(account.digits, 6);
        QCOMPARE(account.period, 30);
        QCOMPARE(account.issuer, QString());
        QCOMPARE(account.accountName, QStringLiteral("alice"));
        // Without batch fields the payload is QR code 0 of 1 of export 0.
        QCOMPARE(result.batchIndex, 0);
        QCOMPARE(result.batchSize, 1);
        QCOMPARE(result.batchId, 0);
        MigrationSession session;
        // A lone batch 0 of 1 completes a session at once.
        QCOMPARE(session.add(result), MigrationSession::Progress::complete());
    }

    void entryValueMapping_data()
    {
        QTest::addColumn<quint64>("hash");
        QTest::addColumn<quint64>("digits");
        QTest::addColumn<OTPAlgorithm>("algorithm");
        QTest::addColumn<qint64>("expectedDigits");
        // Zero for both reads as SHA-1 with six digits; unknown or maximal values fall back to the
        // same values instead of failing.
        QTest::newRow("unspecified") << quint64(0) << quint64(0) << OTPAlgorithm::sha1 << qint64(6);
        QTest::newRow("sha256, eight") << quint64(2) << quint64(2) << OTPAlgorithm::sha256 << qint64(8);
        QTest::newRow("sha512, six") << quint64(3) << quint64(1) << OTPAlgorithm::sha512 << qint64(6);
        QTest::newRow("unknown hash and count") << quint64(99) << quint64(3) << OTPAlgorithm::sha1 << qint64(6);
        QTest::newRow("huge values") << ~quint64(0) << ~quint64(0) << OTPAlgorithm::sha1 << qint64(6);
    }

    void entryValueMapping()
    {
        QFETCH(quint64, hash);
        QFETCH(quint64, digits);
        ProtobufWriter payload;
        // Type 2 keeps the entry as an account, so accounts.value(0) is the decoded one; with no
        // account, value(0) would give a default-constructed one.
        payload.bytesField(1, entry(helloKey, "x", std::nullopt, hash, digits, 2));
        const OTPAccount account = GoogleMigration::decode(payload.migrationUri()).accounts.value(0);
        QTEST(account.algorithm, "algorithm");
        QTEST(account.digits, "expectedDigits");
    }

    void onlyCounterBasedEntries()
    {
        ProtobufWriter payload;
        // The first entry is recorded under its label's issuer, the second, with no label, under
        // an empty name, and the third, with hash 4 and no type, under its label. Decoding still
        // succeeds with no accounts, because emptyPayload is reserved for payloads without
        // entries.
        payload.bytesField(1, entry(helloKey, "Acme:alice", std::nullopt, 1, 1, 1))
            .bytesField(1, entry(helloKey, std::nullopt, std::nullopt, 1, 1, 1))
            .bytesField(1, entry(helloKey, "bob", std::nullopt, 4));
        const MigrationBatch result = GoogleMigration::decode(payload.migrationUri());
        QVERIFY(result.accounts.isEmpty());
        QCOMPARE(result.skippedCounterBased,
                 (QList<QString>{QStringLiteral("Acme"), QString(), QStringLiteral("bob")}));
    }

    void laterFieldsReplaceEarlierOnes()
    {
        ProtobufWriter entry;
        // Each repeated field overrides the one before it: secret, label, hash 2 then 3, and type
        // 1 then 2. The entry therefore ends as a kept SHA-512 account rather than a skipped one.
        entry.bytesField(1, "first")
            .textField(2, "Old:one")
            .varintField(4, 2)
            .bytesField(1, "second")
            .textField(2, "New:two")
            .varintField(4, 3)
            .varintField(6, 1)
            .varintField(6, 2);
        ProtobufWriter payload;
        payload.bytesField(1, entry.bytes());
        const OTPAccount account = GoogleMigration::decode(payload.migrationUri()).accounts.value(0);
        QCOMPARE(account.secret, QByteArray("second"));
        QCOMPARE(account.issuer, QStringLiteral("New"));
        QCOMPARE(account.accountName, QStringLiteral("two"));
        QCOMPARE(account.algorithm, OTPAlgorithm::sha512);
    }

    void otherFieldsAndWireTypesAreSkipped()
    {
        ProtobufWriter entry;
        entry.bytesField(1, helloKey)
            .varintField(7, 5)
            .fixed64Field(8, QByteArray(8, 'x'))
            .fixed32Field(9, "yyyy")
            .bytesField(10, "zz")
            .varintField(1, 3); // a varint key is not a key
        ProtobufWriter payload;
        // Payload fields other than entries and batch fields are passed over in each of the four
        // wire types the writer makes.
        payload.varintField(6, 99)
            .fixed64Field(7, QByteArray(8, '\xff'))
            .fixed32Field(8, "abcd")
            .bytesField(9, "ignored")
            .bytesField(1, entry.bytes())
            .varintField(1, 7)      // field 1 as a varint is no entry
            .bytesField(3, "\x05"); // nor is a batch size as bytes
        const MigrationBatch result = GoogleMigration::decode(payload.migrationUri());
        QCOMPARE(result.accounts.size(), 1);
        QCOMPARE(result.accounts.first().secret, helloKey);
        // Field 3 in bytes form is ignored, so the batch size keeps its default of 1.
        QCOMPARE(result.batchSize, 1);
    }

    void fixedWidthEntriesAreReadAsBytes()
    {
        // An entry of four bytes: key "ab"; and of eight: key "ab", label "cd".
        ProtobufWriter payload;
        // Field 1 with a fixed-width wire type still counts as an entry; its four or eight raw
        // bytes are parsed as entry fields.
        payload
            .fixed32Field(1, QByteArray("\x0a\x02"
                                        "ab",
                                        4))
            .fixed64Field(1, QByteArray("\x0a\x02"
                                        "ab\x12\x02"
                                        "cd",
                                        8));
        const MigrationBatch result = GoogleMigration::decode(payload.migrationUri());
        QCOMPARE(result.accounts.size(), 2);
        QCOMPARE(result.accounts.at(0).secret, QByteArray("ab"));
        QCOMPARE(result.accounts.at(1).secret, QByteArray("ab"));
        QCOMPARE(result.accounts.at(1).accountName, QStringLiteral("cd"));
    }

    void invalidUtf8IsReplaced()
    {
        ProtobufWriter payload;
        // The empty label written by entry comes first. The label appended after it replaces it,
        // and its invalid byte becomes the Unicode replacement character instead of failing the
        // decode.
        payload.bytesField(1, entry(helloKey, QString(), std::nullopt) + QByteArray("\x12\x03"
                                                                                    "a\xffz",
                                                                                    5));
        const OTPAccount account = GoogleMigration::decode(payload.migrationUri()).accounts.value(0);
        QCOMPARE(account.accountName, QString::fromUtf8("a\xEF\xBF\xBDz"));
    }

    void batchFieldsAreSigned()
    {
        // Ten varint bytes: the largest a reader takes; all 64 bits set reads as -1.
        ProtobufWriter payload;
        payload.bytesField(1, entry(helloKey))
            .raw(ProtobufWriter::varint(5 << 3))
            .raw(ProtobufWriter::varint(~quint64(0)));
        QCOMPARE(ProtobufWriter::varint(~quint64(0)).size(), 10);
        // The batch id is read as a signed 64-bit value.
        QCOMPARE(GoogleMigration::decode(payload.migrationUri()).batchId, -1);
    }

    void base64Variants_data()
    {
        QTest::addColumn<QString>("transform");
        QTest::newRow("standard") << "standard";
        QTest::newRow("url-safe, unpadded") << "urlsafe";
        QTest::newRow("plus as literal space") << "space";
        QTest::newRow("plus as encoded space") << "encodedSpace";
        QTest::newRow("unencoded") << "unencoded";
        QTest::newRow("trimmed") << "trimmed";
    }

    void base64Variants()
    {
        QFETCH(QString, transform);
        // Key bytes chosen so the Base64 text holds "+", "/" and "=".
        ProtobufWriter payload;
        payload.bytesField(1, entry(QByteArray::fromHex("fbfbfb"), "x"));
        const QString base64 = QString::fromLatin1(payload.bytes().toBase64());
        QVERIFY2(base64.contains(QLatin1Char('+')) && base64.contains(QLatin1Char('/')) &&
                     base64.endsWith(QLatin1Char('=')),
                 qPrintable(base64));

        QString data = base64;
        // standard percent-encodes the whole Base64 text. urlsafe swaps '+' and '/' for '-' and
        // '_' and drops the padding. space and encodedSpace turn '+' into a space, raw or as %20.
        // unencoded leaves '+', '/' and '=' bare in the query.
        if (transform == QLatin1String("standard"))
            data = QString::fromLatin1(QUrl::toPercentEncoding(base64));
        else if (transform == QLatin1String("urlsafe"))
            data = QString(base64)
                       .replace(QLatin1Char('+'), QLatin1Char('-'))
                       .replace(QLatin1Char('/'), QLatin1Char('_'))
                       .remove(QLatin1Char('='));
        else if (transform == QLatin1String("space"))
            data = QString(base64).replace(QLatin1Char('+'), QLatin1Char(' '));
        else if (transform == QLatin1String("encodedSpace"))
            data = QString(base64).replace(QLatin1Char('+'), QLatin1String("%20"));
        QString text = QStringLiteral("otpauth-migration://offline?data=") + data;
        if (transform == QLatin1String("trimmed"))
            text = QStringLiteral(" \n") + text + QStringLiteral("\r\n ");
        const MigrationBatch result = GoogleMigration::decode(text);
        QCOMPARE(result.accounts.size(), 1);
        QCOMPARE(result.accounts.first().secret, QByteArray::fromHex("fbfbfb"));
    }

    void rejects_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<OTPImportError::Kind>("kind");

        const auto notAnOTPCode = OTPImportError::Kind::notAnOTPCode;
        const auto emptyPayload = OTPImportError::Kind::emptyPayload;
        const QByteArray entryBytes = entry(helloKey);
        const auto uri = [](const QByteArray &bytes) { return ProtobufWriter().raw(bytes).migrationUri(); };
        const QByteArray goodEntry = ProtobufWriter().bytesField(1, entryBytes).bytes();

        // Single-account otpauth URIs get their own kind, with the scheme matched regardless of
        // case.
        QTest::newRow("single-account URI")
            << "otpauth://totp/x?secret=JBSWY3DP" << OTPImportError::Kind::singleAccountQR;
        QTest::newRow("single-account URI in capitals")
            << "OTPAUTH://HOTP/x?secret=JBSWY3DP" << OTPImportError::Kind::singleAccountQR;
        // A valid payload under another scheme is still not an export.
        QTest::newRow("web address") << "https://example.com/?data=" + QString::fromLatin1(goodEntry.toBase64())
                                     << notAnOTPCode;
        QTest::newRow("plain text") << "hello there" << notAnOTPCode;
        QTest::newRow("empty") << "" << notAnOTPCode;
        QTest::newRow("no data") << "otpauth-migration://offline?other=AAAA" << notAnOTPCode;
        QTest::newRow("no query") << "otpauth-migration://offline" << notAnOTPCode;
        QTest::newRow("data without value") << "otpauth-migration://offline?data" << notAnOTPCode;
        // The data parameter name must be lower case.
        QTest::newRow("Data in capitals")
            << "otpauth-migration://offline?Data=" + QString::fromLatin1(goodEntry.toBase64()) << notAnOTPCode;
        // Characters outside Base64, including a percent-encoded line break and non-ASCII letters,
        // make the whole text notAnOTPCode.
        QTest::newRow("not Base64") << "otpauth-migration://offline?data=!!!!" << notAnOTPCode;
        QTest::newRow("line break in Base64") << "otpauth-migration://offline?data=CgJh%0AYmM=" << notAnOTPCode;
        QTest::newRow("non-ASCII in Base64") << QString::fromUtf8("otpauth-migration://offline?data=Cg\xC3\xA9"
                                                                  "A")
                                             << notAnOTPCode;
        // An empty data value, or a payload with no entry field, gives emptyPayload rather than
        // notAnOTPCode.
        QTest::newRow("empty data") << "otpauth-migration://offline?data=" << emptyPayload;
        QTest::newRow("only batch fields")
            << uri(ProtobufWriter().varintField(3, 1).varintField(5, 9).bytes()) << emptyPayload;
        QTest::newRow("only other fields") << uri(ProtobufWriter().bytesField(2, entryBytes).bytes()) << emptyPayload;
        // From here on, rows append bytes that stop partway or run past the end of an otherwise
        // good payload; each refuses the whole export, not just the broken field.
        QTest::newRow("truncated varint") << uri(goodEntry + "\x18\x80") << notAnOTPCode;
        QTest::newRow("truncated tag") << uri(goodEntry + "\x80") << notAnOTPCode;
        QTest::newRow("eleven-byte varint")
            << uri(goodEntry + "\x18" + QByteArray(10, '\x80') + "\x01") << notAnOTPCode;
        QTest::newRow("length beyond the end") << uri(QByteArray("\x0a\x64") + entryBytes) << notAnOTPCode;
        // Huge declared lengths, 2^63 and 2^64-1, are refused like any other length beyond the
        // end.
        QTest::newRow("length of 2^63") << uri(QByteArray("\x0a") + ProtobufWriter::varint(quint64(1) << 63) +
                                               entryBytes)
                                        << notAnOTPCode;
        QTest::newRow("length of 2^64-1")
            << uri(QByteArray("\x0a") + ProtobufWriter::varint(~quint64(0)) + entryBytes) << notAnOTPCode;
        QTest::newRow("truncated fixed64") << uri(goodEntry + "\x39\x01\x02\x03") << notAnOTPCode;
        QTest::newRow("truncated fixed32") << uri(goodEntry + "\x3d\x01\x02") << notAnOTPCode;
        // Wire types 3, 4, 6 and 7, the ones outside 0, 1, 2 and 5, are refused both at payload
        // level and inside an entry.
        for (const int wireType : {3, 4, 6, 7}) {
            QTest::addRow("wire type %d in the payload", wireType)
                << uri(goodEntry + ProtobufWriter::varint(quint64((9 << 3) | wireType))) << notAnOTPCode;
            QTest::addRow("wire type %d in an entry", wireType)
                << uri(ProtobufWriter()
                           .bytesField(1, entryBytes + ProtobufWriter::varint(quint64((9 << 3) | wireType)))
                           .bytes())
                << notAnOTPCode;
        }
        QTest::newRow("malformed entry") << uri(ProtobufWriter().bytesField(1, entryBytes + "\x28\xff").bytes())
                                         << notAnOTPCode;
        // A keyless or empty-keyed entry refuses the payload even next to a good entry, and even
        // when its type would have had it skipped.
        QTest::newRow("entry without key")
            << uri(goodEntry + ProtobufWriter().bytesField(1, entry(std::nullopt, "x")).bytes()) << notAnOTPCode;
        QTest::newRow("entry with empty key")
            << uri(goodEntry + ProtobufWriter().bytesField(1, entry(QByteArray(), "x")).bytes()) << notAnOTPCode;
        QTest::newRow("counter-based entry with empty key")
            << uri(ProtobufWriter().bytesField(1, entry(QByteArray(), "x", std::nullopt, 1, 1, 1)).bytes())
            << notAnOTPCode;
        // A zero-length entry has no key either.
        QTest::newRow("empty entry") << uri(ProtobufWriter().bytesField(1, {}).bytes()) << notAnOTPCode;
    }

    void rejects()
    {
        QFETCH(QString, text);
        QFETCH(OTPImportError::Kind, kind);
        // Only the exception matters here; if none is thrown, the failure message shows the text.
        const auto error = importError([&] { (void)GoogleMigration::decode(text); });
        QVERIFY2(error, qPrintable(text));
        QCOMPARE(error->kind(), kind);
    }

    void readerLimits()
    {
        // Ten bytes are read in full; the bits past the 64th are lost.
        ProtobufReader tenBytes(QByteArray(9, '\xff') + '\x7f');
        QCOMPARE(tenBytes.readVarint(), ~quint64(0));
        QVERIFY(tenBytes.atEnd());

        // A varint that needs an eleventh byte throws Failure.
        ProtobufReader elevenBytes(QByteArray(10, '\xff') + '\x01');
        QVERIFY_THROWS_EXCEPTION(ProtobufReader::Failure, elevenBytes.readVarint());

        // An empty reader is at its end, and reading from it throws instead of returning zero.
        ProtobufReader empty(QByteArray{});
        QVERIFY(empty.atEnd());
        QVERIFY_THROWS_EXCEPTION(ProtobufReader::Failure, empty.readVarint());
        QVERIFY_THROWS_EXCEPTION(ProtobufReader::Failure, empty.readField());

        // A field number of 300 needs a two-byte key. readField gives varint values as quint64,
        // and both length-delimited and fixed32 values as raw QByteArray.
        ProtobufReader fields(
            ProtobufWriter().varintField(300, 150).bytesField(2, "hi").fixed32Field(3, "abcd").bytes());
        ProtobufReader::Field field = fields.readField();
        QCOMPARE(field.number, quint64(300));
        QCOMPARE(std::get<quint64>(field.value), quint64(150));
        field = fields.readField();
        QCOMPARE(std::get<QByteArray>(field.value), QByteArray("hi"));
        field = fields.readField();
        QCOMPARE(std::get<QByteArray>(field.value), QByteArray("abcd"));
        QVERIFY(fields.atEnd());
    }

    void sessionCollectsAnExport()
    {
        MigrationSession session;
        // Index 1 of 2 arriving first counts as one of two; a second copy of index 1 with the same
        // id changes nothing.
        QCOMPARE(session.add(batch(1, 2, 5, "B")), MigrationSession::Progress::incomplete(1, 2));
        QCOMPARE(session.add(batch(1, 2, 5, "B again")), MigrationSession::Progress::incomplete(1, 2));
        QCOMPARE(session.add(batch(0, 2, 5, "A")), MigrationSession::Progress::complete());
        // Batch order, not arrival order; the repeated batch was ignored.
        QCOMPARE(issuers(session.accounts()), (QStringList{"A", "B"}));
        QCOMPARE(session.skippedCounterBased(), (QList<QString>{"A counter", "B counter"}));
        // The session takes its id from the batches it kept.
        QCOMPARE(session.batchId(), std::optional<qint64>(5));
    }

    void sessionRestartsForAnotherExport()
    {
        MigrationSession session;
        QCOMPARE(session.add(batch(0, 3, 7, "old")), MigrationSession::Progress::incomplete(1, 3));
        // A batch with another id starts over: the old export's batch and size are dropped, and
        // the new size of 2 holds.
        QCOMPARE(session.add(batch(0, 2, 9, "new")), MigrationSession::Progress::incomplete(1, 2));
        QCOMPARE(session.batchSize(), 2);
        QCOMPARE(session.batches().size(), std::size_t(1));
        QCOMPARE(issuers(session.accounts()), QStringList{"new"});
        QCOMPARE(session.add(batch(1, 2, 9, "next")), MigrationSession::Progress::complete());
    }

    void sessionKeepsTheLargestSize()
    {
        MigrationSession session;
        QCOMPARE(session.add(batch(0, 3, 1)), MigrationSession::Progress::incomplete(1, 3));
        // A later batch claiming size 2 does not shrink the export below the 3 first seen, so two
        // of three are in after it.
        QCOMPARE(session.add(batch(1, 2, 1)), MigrationSession::Progress::incomplete(2, 3));
        QCOMPARE(session.add(batch(2, 3, 1)), MigrationSession::Progress::complete());
    }

    void sessionRefusesBadBatches_data()
    {
        QTest::addColumn<qint64>("index");
        QTest::addColumn<qint64>("size");
        // Sizes outside 1 to 100 and indexes outside 0 to size minus 1 are refused; the huge index
        // is paired with the largest size accepted.
        QTest::newRow("size 0") << qint64(0) << qint64(0);
        QTest::newRow("size 101") << qint64(0) << qint64(101);
        QTest::newRow("negative size") << qint64(0) << qint64(-1);
        QTest::newRow("index equals size") << qint64(2) << qint64(2);
        QTest::newRow("negative index") << qint64(-1) << qint64(2);
        QTest::newRow("huge index") << std::numeric_limits<qint64>::max() << qint64(100);
    }

    void sessionRefusesBadBatches()
    {
        QFETCH(qint64, index);
        QFETCH(qint64, size);
        MigrationSession session;
        // A good first batch is in place; the refused batch carries another id yet must not reset
        // the session to it.
        QCOMPARE(session.add(batch(0, 3, 4, "kept")), MigrationSession::Progress::incomplete(1, 3));
        const auto error = importError([&] { (void)session.add(batch(index, size, 8)); });
        QVERIFY(error);
        QCOMPARE(error->kind(), OTPImportError::Kind::notAnOTPCode);
        QCOMPARE(session.batchId(), std::optional<qint64>(4));
        QCOMPARE(session.batchSize(), 3);
        QCOMPARE(issuers(session.accounts()), QStringList{"kept"});
    }

    void sessionAcceptsTheLimits()
    {
        MigrationSession session;
        // Index 99 of size 100, the top of both ranges, is accepted.
        QCOMPARE(session.add(batch(99, 100, 1)), MigrationSession::Progress::incomplete(1, 100));
    }
};

VARNELO_TEST_MAIN(TestGoogleMigration)
#include "tst_googlemigration.moc"
