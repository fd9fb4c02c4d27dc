/*
 * Tests the password-sealed backup envelope. BackupEnvelope::seal turns a payload, a password and
 * an iteration count into a JSON object, and open checks that object and returns the payload or
 * throws BackupError. Most tests parse a sealed file with envelopeOf, change a field or a byte,
 * write it back with fileOf, and check the BackupError kind, version and message that
 * backupErrorOf catches. m_file is sealed once in initTestCase; tests change only copies of it.
 * Covered are the field layout, fresh salt and nonce on every seal, tamper detection, strict
 * Base64, the file size cap, iteration bounds, password length in perceived characters, canonical
 * password equivalence and wiping.
 */
#include "codes/backup/BackupEnvelope.h"
#include "codes/backup/BackupError.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <optional>

namespace {

// Far below the production count so the suite stays quick; the reader accepts any
// count in the allowed range, so nothing else changes.
constexpr int testIterations = 1000;

// 21 characters, above the 12-character minimum that sealing enforces.
const QString password = QStringLiteral("correct horse battery");

QJsonObject envelopeOf(const QByteArray &file)
{
    // Text that is not a JSON object gives an empty object here rather than an error.
    return QJsonDocument::fromJson(file).object();
}

QByteArray fileOf(const QJsonObject &envelope)
{
    return QJsonDocument(envelope).toJson(QJsonDocument::Compact);
}

QString base64Field(const QJsonObject &envelope, const char *key)
{
    // A missing or non-string field gives an empty string.
    return envelope.value(QLatin1String(key)).toString();
}

QByteArray decodedField(const QJsonObject &envelope, const char *key)
{
    // Qt's default Base64 decoding is lenient, unlike the strict reading open must do, as shown in
    // base64IsReadStrictly.
    return QByteArray::fromBase64(base64Field(envelope, key).toLatin1());
}

// The thrown BackupError, or none when `call` did not throw one.
std::optional<BackupError> backupErrorOf(const std::function<void()> &call)
{
    // Only BackupError is caught; any other exception escapes and fails the test.
    try {
        call();
    } catch (const BackupError &error) {
        return error;
    }
    return std::nullopt;
}

QString repeated(const QString &unit, int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += unit;
    return text;
}

} // namespace

using Mutation = std::function<void(QJsonObject &)>;
// Lets Mutation be a QTest data column in malformedEnvelopesAreRefused.
Q_DECLARE_METATYPE(Mutation)

class TestBackupEnvelope : public QObject
{
    Q_OBJECT

private:
    QByteArray m_file; // "secret payload" sealed under `password`

    // Turns any exception into "<failed>" plus a warning. QCOMPARE then reports a plain mismatch,
    // and the test function does not end on an uncaught exception.
    [[nodiscard]] QByteArray openOrFail(const QByteArray &file, const QString &key)
    {
        try {
            return BackupEnvelope::open(file, key);
        } catch (const std::exception &error) {
            qWarning("open threw: %s", error.what());
            return QByteArrayLiteral("<failed>");
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_file = BackupEnvelope::seal(QByteArrayLiteral("secret payload"), password, testIterations);
    }

    void roundTripsItsPayload_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArrayLiteral("[{\"id\":\"x\"}]");
        // 70,000 bytes make many cipher blocks. Because 131 is odd, i * 131 % 256 runs through all
        // 256 values; for example i = 2 gives 262 % 256 = 6.
        QByteArray binary(70'000, Qt::Uninitialized);
        for (int i = 0; i < binary.size(); ++i)
            binary[i] = char(i * 131 % 256);
        QTest::newRow("binary, several cipher blocks") << binary;
    }

    void roundTripsItsPayload()
    {
        QFETCH(QByteArray, payload);
        const QByteArray file = BackupEnvelope::seal(payload, password, testIterations);
        QCOMPARE(openOrFail(file, password), payload);
        // The payload's first 16 bytes must not appear in the file. An empty payload has none, so
        // a single 0x01 byte is searched for instead.
        QVERIFY(!file.contains(payload.isEmpty() ? QByteArrayLiteral("\x01") : payload.left(16)));
    }

    void writesTheEnvelopeFields()
    {
        const QJsonObject envelope = envelopeOf(m_file);
        QCOMPARE(envelope.value(QLatin1String("format")).toString(), QStringLiteral("varnelo-codes"));
        QCOMPARE(envelope.value(QLatin1String("version")).toInteger(), 1);
        QCOMPARE(envelope.value(QLatin1String("kdf")).toString(), QStringLiteral("pbkdf2-sha256"));
        QCOMPARE(envelope.value(QLatin1String("iterations")).toInteger(), testIterations);
        // The salt is 16 bytes and the nonce 12.
        QCOMPARE(decodedField(envelope, "salt").size(), 16);
        QCOMPARE(decodedField(envelope, "nonce").size(), 12);
        // "secret payload" is 14 bytes, followed by the 16-byte tag.
        QCOMPARE(decodedField(envelope, "ciphertext").size(), 14 + 16);
        // Seven keys in all: format, version, kdf, iterations, salt, nonce and ciphertext.
        QCOMPARE(envelope.size(), 7);
    }

    void productionDefaultIsSixHundredThousandIterations() { QCOMPARE(BackupEnvelope::defaultIterations, 600'000); }

    void everySealDrawsFreshSaltAndNonce()
    {
        // The same payload and password are sealed twice. Salt, nonce and ciphertext must all
        // differ.
        const QJsonObject first = envelopeOf(BackupEnvelope::seal("same", password, testIterations));
        const QJsonObject second = envelopeOf(BackupEnvelope::seal("same", password, testIterations));
        QVERIFY(base64Field(first, "salt") != base64Field(second, "salt"));
        QVERIFY(base64Field(first, "nonce") != base64Field(second, "nonce"));
        QVERIFY(base64Field(first, "ciphertext") != base64Field(second, "ciphertext"));
    }

    void wrongPasswordIsRefusedWithItsText()
    {
        // Also shows that opening does not apply the sealing minimum to the password.
        for (const QString &wrong : {QStringLiteral("correct horse battery "), QStringLiteral("short")}) {
            const auto error = backupErrorOf([&] { (void)BackupEnvelope::open(m_file, wrong); });
            QVERIFY(error);
            QCOMPARE(error->kind(), BackupError::Kind::wrongPassword);
            QCOMPARE(error->message(), QStringLiteral("That password doesn't match this backup"));
        }
    }

    void alteredBytesAreRefused_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("index"); // negative counts from the end
        // The ciphertext of "secret payload" is 30 bytes, so -17 is index 13 (the last payload
        // byte) and -16 is index 14 (the first tag byte).
        QTest::newRow("ciphertext first byte") << "ciphertext" << 0;
        QTest::newRow("ciphertext last byte before the tag") << "ciphertext" << -17;
        QTest::newRow("tag first byte") << "ciphertext" << -16;
        QTest::newRow("tag last byte") << "ciphertext" << -1;
        QTest::newRow("nonce") << "nonce" << 5;
        QTest::newRow("salt") << "salt" << 0;
    }

    void alteredBytesAreRefused()
    {
        QFETCH(QString, field);
        QFETCH(int, index);
        QJsonObject envelope = envelopeOf(m_file);
        QByteArray bytes = QByteArray::fromBase64(envelope.value(field).toString().toLatin1());
        const qsizetype at = index < 0 ? bytes.size() + index : index;
        // Flips only the lowest bit. Every one of these single-bit changes must surface as
        // wrongPassword.
        bytes[at] = char(bytes.at(at) ^ 0x01);
        envelope.insert(field, QString::fromLatin1(bytes.toBase64()));

        const auto error = backupErrorOf([&] { (void)BackupEnvelope::open(fileOf(envelope), password); });
        QVERIFY(error);
        QCOMPARE(*error, BackupError::wrongPassword());
    }

    void readerAcceptsOtherKeyOrderAndUnknownKeys()
    {
        QJsonObject envelope = envelopeOf(m_file);
        envelope.insert(QLatin1String("comment"), QStringLiteral("made on my laptop"));
        // Qt writes keys sorted, "ciphertext" first; move it to the end by hand.
        const QString ciphertext = base64Field(envelope, "ciphertext");
        envelope.remove(QLatin1String("ciphertext"));
        QByteArray reordered = fileOf(envelope);
        // The compact text ends in '}', so chop(1) opens the object again to append ciphertext as
        // its last key.
        reordered.chop(1);
        reordered += ",\n  \"ciphertext\" : \"" + ciphertext.toLatin1() + "\"}";
        QCOMPARE(openOrFail(reordered, password), QByteArrayLiteral("secret payload"));
    }

    void malformedEnvelopesAreRefused_data()
    {
        QTest::addColumn<Mutation>("mutation");
        QTest::addColumn<int>("kind");
        QTest::addColumn<qint64>("version");

        const int corrupt = int(BackupError::Kind::corrupt);
        const int newer = int(BackupError::Kind::unsupportedVersion);
        auto set = [](const char *key, QJsonValue value) {
            // The key is held as a QLatin1String of a string literal, which outlives the stored
            // lambda.
            return Mutation([key = QLatin1String(key), value](QJsonObject &e) { e.insert(key, value); });
        };
        auto remove = [](const char *key) {
            return Mutation([key = QLatin1String(key)](QJsonObject &e) { e.remove(key); });
        };
        // Base64 of count bytes, used to give salt, nonce or ciphertext a wrong length.
        auto bytesOf = [](int count) { return QString::fromLatin1(QByteArray(count, 'k').toBase64()); };

        QTest::newRow("other format") << set("format", "varnelo-switches") << corrupt << qint64(0);
        QTest::newRow("no format") << remove("format") << corrupt << qint64(0);
        QTest::newRow("format not a string") << set("format", 1) << corrupt << qint64(0);
        QTest::newRow("no version") << remove("version") << corrupt << qint64(0);
        QTest::newRow("version as text") << set("version", "1") << corrupt << qint64(0);
        QTest::newRow("version with a fraction") << set("version", 1.5) << corrupt << qint64(0);
        // The version column is non-zero only where the kind is unsupportedVersion; it is the
        // version the error reports.
        QTest::newRow("version 2") << set("version", 2) << newer << qint64(2);
        // Any version other than 1 is reported as unsupported, including 0.
        QTest::newRow("version 0") << set("version", 0) << newer << qint64(0);
        // The unsupported version is reported even though kdf and salt are missing, so the version
        // is checked before them.
        QTest::newRow("version 2 reported before a missing kdf") << Mutation([](QJsonObject &e) {
            e.insert(QLatin1String("version"), 2);
            e.remove(QLatin1String("kdf"));
            e.remove(QLatin1String("salt"));
        }) << newer << qint64(2);
        // A wrong format wins over version 2, so the format is checked first.
        QTest::newRow("format checked before version") << Mutation([](QJsonObject &e) {
            e.insert(QLatin1String("version"), 2);
            e.insert(QLatin1String("format"), QStringLiteral("other"));
        }) << corrupt << qint64(0);
        QTest::newRow("other kdf") << set("kdf", "pbkdf2-sha1") << corrupt << qint64(0);
        QTest::newRow("no kdf") << remove("kdf") << corrupt << qint64(0);
        // Iterations must lie between 1,000 and 10,000,000 inclusive. A value of 2^33 is refused
        // rather than cut down to 32 bits.
        QTest::newRow("999 iterations") << set("iterations", 999) << corrupt << qint64(0);
        QTest::newRow("10,000,001 iterations") << set("iterations", 10'000'001) << corrupt << qint64(0);
        QTest::newRow("iterations beyond 32 bits") << set("iterations", qint64(1) << 33) << corrupt << qint64(0);
        QTest::newRow("iterations as text") << set("iterations", "1000") << corrupt << qint64(0);
        QTest::newRow("no iterations") << remove("iterations") << corrupt << qint64(0);
        // The salt must be exactly 16 bytes and the nonce exactly 12. The ciphertext must hold at
        // least the 16-byte tag, so 15 bytes is too short.
        QTest::newRow("salt of 15 bytes") << set("salt", bytesOf(15)) << corrupt << qint64(0);
        QTest::newRow("salt of 17 bytes") << set("salt", bytesOf(17)) << corrupt << qint64(0);
        QTest::newRow("nonce of 16 bytes") << set("nonce", bytesOf(16)) << corrupt << qint64(0);
        QTest::newRow("nonce of 11 bytes") << set("nonce", bytesOf(11)) << corrupt << qint64(0);
        QTest::newRow("ciphertext of 15 bytes") << set("ciphertext", bytesOf(15)) << corrupt << qint64(0);
        QTest::newRow("no ciphertext") << remove("ciphertext") << corrupt << qint64(0);
        QTest::newRow("salt not a string") << set("salt", 16) << corrupt << qint64(0);
    }

    void malformedEnvelopesAreRefused()
    {
        QFETCH(Mutation, mutation);
        QFETCH(int, kind);
        QFETCH(qint64, version);
        QJsonObject envelope = envelopeOf(m_file);
        mutation(envelope);

        const auto error = backupErrorOf([&] { (void)BackupEnvelope::open(fileOf(envelope), password); });
        QVERIFY(error);
        QCOMPARE(int(error->kind()), kind);
        // The version is 0 for every corrupt error.
        QCOMPARE(error->version(), version);
        QCOMPARE(error->message(), kind == int(BackupError::Kind::corrupt)
                                       ? QStringLiteral("That file isn't a Varnelo backup")
                                       : QStringLiteral("This backup was made by a newer version of Varnelo"));
    }

    void base64IsReadStrictly_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("edit"); // applied to the field's valid Base64 text
        // Each edit is a small command: "insert N text", "append text", "strip =", "urlsafe" or
        // "replace N c".
        QTest::newRow("line break in salt") << "salt"
                                            << "insert 12 \n";
        QTest::newRow("CRLF in ciphertext") << "ciphertext"
                                            << "insert 8 \r\n";
        // Splitting "insert 4  " gives "insert", "4", "", "". section(' ', 2) takes everything
        // from the third field on, which is a single space.
        QTest::newRow("space in nonce") << "nonce"
                                        << "insert 4  ";
        QTest::newRow("trailing line break in salt") << "salt"
                                                     << "append \n";
        QTest::newRow("salt without padding") << "salt"
                                              << "strip =";
        QTest::newRow("URL-safe alphabet in ciphertext") << "ciphertext"
                                                         << "urlsafe";
        QTest::newRow("character outside the alphabet in nonce") << "nonce"
                                                                 << "replace 3 *";
        QTest::newRow("padding inside the salt") << "salt"
                                                 << "replace 4 =";
    }

    void base64IsReadStrictly()
    {
        QFETCH(QString, field);
        QFETCH(QString, edit);
        QJsonObject envelope = envelopeOf(m_file);
        QString text = envelope.value(field).toString();
        const QStringList words = edit.split(QLatin1Char(' '));
        if (words.first() == QLatin1String("insert")) {
            text.insert(words.at(1).toInt(), edit.section(QLatin1Char(' '), 2));
        } else if (words.first() == QLatin1String("append")) {
            text += edit.section(QLatin1Char(' '), 1);
        } else if (words.first() == QLatin1String("strip")) {
            text.remove(QLatin1Char('='));
            // The 16-byte salt is 24 characters ending in "=="; without them it is 22, and 22 % 4
            // = 2. This confirms padding was present and removed.
            QVERIFY(text.size() % 4 != 0);
        } else if (words.first() == QLatin1String("urlsafe")) {
            // Make sure the text holds a character that differs between the two alphabets.
            QByteArray raw = QByteArray::fromBase64(text.toLatin1());
            // 0xfb starts with the six bits 111110, which is 62: '+' in standard Base64 and '-' in
            // the URL-safe alphabet.
            raw[0] = char(0xfb); // encodes to "+" or "/" in the first character
            text = QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding));
        } else if (words.first() == QLatin1String("replace")) {
            // Puts '*' at nonce index 3, or '=' at salt index 4 in the middle of the text, where
            // padding may not appear.
            text[words.at(1).toInt()] = words.at(2).at(0);
        }
        envelope.insert(field, text);

        const auto error = backupErrorOf([&] { (void)BackupEnvelope::open(fileOf(envelope), password); });
        QVERIFY(error);
        QCOMPARE(*error, BackupError::corrupt());
    }

    void notAnEnvelopeIsCorrupt_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not JSON") << QByteArrayLiteral("varnelo-codes");
        QTest::newRow("an array") << QByteArrayLiteral("[{\"format\":\"varnelo-codes\",\"version\":1}]");
        // Cut at half its length, the JSON is incomplete.
        QTest::newRow("truncated") << m_file.left(m_file.size() / 2);
        // One byte after the closing brace makes the whole file unparseable.
        QTest::newRow("trailing garbage") << m_file + "x";
    }

    void notAnEnvelopeIsCorrupt()
    {
        QFETCH(QByteArray, file);
        const auto error = backupErrorOf([&] { (void)BackupEnvelope::open(file, password); });
        QVERIFY(error);
        QCOMPARE(*error, BackupError::corrupt());
    }

    void filesOverTenMebibytesAreRefusedUnread()
    {
        // White space after the object is valid JSON, so only the size cap refuses it.
        constexpr qsizetype cap = 10 * 1024 * 1024;
        QByteArray atCap = m_file;
        // The file is padded with spaces to exactly 10 MiB (10,485,760 bytes) and still opens. One
        // more byte below is refused before anything is parsed.
        atCap.append(QByteArray(cap - m_file.size(), ' '));
        QCOMPARE(atCap.size(), cap);
        QCOMPARE(openOrFail(atCap, password), QByteArrayLiteral("secret payload"));

        atCap.append(' ');
        const auto error = backupErrorOf([&] { (void)BackupEnvelope::open(atCap, password); });
        QVERIFY(error);
        QCOMPARE(*error, BackupError::corrupt());
    }

    void iterationCountBounds_data()
    {
        QTest::addColumn<int>("iterations");
        QTest::addColumn<bool>("accepted");
        // Sealing refuses counts outside 1,000 to 10,000,000 with the same corrupt error that
        // opening gives.
        QTest::newRow("999") << 999 << false;
        QTest::newRow("1,000") << 1000 << true;
        QTest::newRow("10,000,000") << 10'000'000 << true;
        QTest::newRow("10,000,001") << 10'000'001 << false;
        QTest::newRow("negative") << -600'000 << false;
    }

    void iterationCountBounds()
    {
        QFETCH(int, iterations);
        QFETCH(bool, accepted);
        if (!accepted) {
            const auto error = backupErrorOf([&] { (void)BackupEnvelope::seal("x", password, iterations); });
            QVERIFY(error);
            QCOMPARE(*error, BackupError::corrupt());
            return;
        }
        const QByteArray file = BackupEnvelope::seal("x", password, iterations);
        QCOMPARE(envelopeOf(file).value(QLatin1String("iterations")).toInteger(), iterations);
        QCOMPARE(openOrFail(file, password), QByteArrayLiteral("x"));
    }

    void passwordMinimumCountsUserPerceivedCharacters_data()
    {
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<bool>("accepted");
        const QString emoji = QStringLiteral("\U0001F511");                  // one code point, two UTF-16 units
        const QString combined = QStringLiteral("e\u0301");                  // one character, two code points
        const QString family = QStringLiteral("\U0001F469\u200D\U0001F467"); // one character joined by ZWJ
        QTest::newRow("11 letters") << QStringLiteral("abcdefghijk") << false;
        QTest::newRow("12 letters") << QStringLiteral("abcdefghijkl") << true;
        // If the minimum counted UTF-16 units, 22 units would pass. The minimum counts
        // user-perceived characters, so 11 still fails.
        QTest::newRow("11 emoji (22 UTF-16 units)") << repeated(emoji, 11) << false;
        QTest::newRow("12 emoji") << repeated(emoji, 12) << true;
        QTest::newRow("11 combining sequences (22 code points)") << repeated(combined, 11) << false;
        QTest::newRow("12 combining sequences") << repeated(combined, 12) << true;
        // 33 code points but only 11 perceived characters, so it is refused.
        QTest::newRow("11 joined emoji (33 code points)") << repeated(family, 11) << false;
        QTest::newRow("empty") << QString() << false;
    }

    void passwordMinimumCountsUserPerceivedCharacters()
    {
        QFETCH(QString, candidate);
        QFETCH(bool, accepted);
        const auto error = backupErrorOf([&] { (void)BackupEnvelope::seal("x", candidate, testIterations); });
        if (accepted) {
            QVERIFY(!error);
            return;
        }
        QVERIFY(error);
        QCOMPARE(*error, BackupError::passwordTooShort());
        QCOMPARE(error->message(), QStringLiteral("Use at least 12 characters"));
    }

    void canonicallyEqualPasswordsOpenTheSameFile()
    {
        const QString precomposed = QStringLiteral("caf\u00e9 au lait \u00c5ngstr\u00f6m");
        const QString decomposed = QStringLiteral("cafe\u0301 au lait A\u030angstro\u0308m");
        // The two texts differ as QStrings: one uses composed letters, the other base letters
        // followed by combining marks.
        QVERIFY(precomposed != decomposed);

        const QByteArray sealedPrecomposed = BackupEnvelope::seal("both ways", precomposed, testIterations);
        // Each form opens the file sealed under the other, so the password is brought to one
        // canonical form before the key is derived.
        QCOMPARE(openOrFail(sealedPrecomposed, decomposed), QByteArrayLiteral("both ways"));
        const QByteArray sealedDecomposed = BackupEnvelope::seal("both ways", decomposed, testIterations);
        QCOMPARE(openOrFail(sealedDecomposed, precomposed), QByteArrayLiteral("both ways"));
    }

    void wipeZeroesTheBuffer()
    {
        QByteArray secret = QByteArrayLiteral("key material").append('!'); // heap copy, not the literal
        // sharer shares the same buffer through implicit sharing.
        const QByteArray sharer = secret;
        BackupEnvelope::wipe(secret);
        QVERIFY(secret.isEmpty());
        // sharer sees 13 zero bytes, the length of "key material!". wipe zeroes the shared buffer
        // in place without detaching it, and leaves secret itself empty.
        QCOMPARE(sharer, QByteArray(13, '\0'));
    }
};

VARNELO_TEST_MAIN(TestBackupEnvelope)
#include "tst_backupenvelope.moc"
