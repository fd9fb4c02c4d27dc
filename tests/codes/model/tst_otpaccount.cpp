/*
 * Checks OTPAccount's derived display texts, its validation rules, its JSON encoding and decoding
 * in two date forms, its equality and its algorithm name mapping, along with OTPImportError's
 * messages. labelled builds accounts that differ only in their naming fields. sample sets every
 * field, so the encoding can be compared byte for byte. sampleObject turns that sample into an
 * object, so decoding can be tested by editing one key at a time. Decoding is strict about JSON
 * types and formats but does not check ranges; validate does that.
 */
#include "codes/model/OTPAccount.h"
#include "codes/model/OTPImportError.h"

#include "support/TestMain.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Only the naming fields vary. The secret is a fixed non-empty value, so nothing else affects the
// display texts.
OTPAccount labelled(const QString &nickname, const QString &issuer, const QString &accountName,
                    std::optional<QString> website = std::nullopt)
{
    OTPAccount account;
    account.secret = "key";
    account.nickname = nickname;
    account.issuer = issuer;
    account.accountName = accountName;
    account.website = std::move(website);
    return account;
}

// Every optional field is set, so a field that encoding or equality dropped would show up in the
// comparisons.
OTPAccount sample()
{
    OTPAccount account;
    account.id = QUuid::fromString(QStringLiteral("6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b"));
    account.secret = QByteArray::fromHex("482e311b19f1873d4a09");
    // The embedded quotes check that the encoder escapes them.
    account.issuer = QStringLiteral("Acme \"Cloud\"");
    account.accountName = QStringLiteral("alice@example.com");
    account.nickname = QStringLiteral("Work");
    account.algorithm = OTPAlgorithm::sha256;
    account.digits = 8;
    account.period = 60;
    account.colorHex = QStringLiteral("FF8800");
    account.isPinned = true;
    // 2024-01-02 03:04:05.250 UTC
    account.createdAt = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 250), Qt::UTC);
    account.website = QStringLiteral("acme.example");
    return account;
}

QJsonObject sampleObject()
{
    // Round-trips the encoded sample into an object, giving decodingRules a known-good input to
    // edit.
    return QJsonDocument::fromJson(sample().encodeJson(OTPAccount::DateEncoding::secondsSinceReferenceDate)).object();
}

} // namespace

class TestOTPAccount : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // displayName takes the nickname, then the issuer, then the account name. A nickname equal to
    // the issuer counts as absent. subtitle joins issuer and account name with a middle dot when
    // both exist, without removing repeats. detail repeats the subtitle when a distinct nickname
    // is shown. Otherwise it gives the account name unless that already is the display name, then
    // falls back to the website or empty text.
    void displayTexts_data()
    {
        QTest::addColumn<OTPAccount>("account");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("detail");

        const QString acmeAlice = QStringLiteral("Acme \u00B7 alice");
        QTest::newRow("nickname") << labelled("Work", "Acme", "alice") << "Work" << acmeAlice << acmeAlice;
        QTest::newRow("issuer") << labelled("", "Acme", "alice") << "Acme" << acmeAlice << "alice";
        QTest::newRow("issuer only, website") << labelled("", "Acme", "", QStringLiteral("acme.example")) << "Acme"
                                              << "Acme"
                                              << "acme.example";
        QTest::newRow("issuer only, no website") << labelled("", "Acme", "") << "Acme"
                                                 << "Acme"
                                                 << "";
        QTest::newRow("account only") << labelled("", "", "alice") << "alice"
                                      << "alice"
                                      << "";
        QTest::newRow("nothing") << labelled("", "", "") << ""
                                 << ""
                                 << "";
        QTest::newRow("issuer equals account, website")
            << labelled("", "Acme", "Acme", QStringLiteral("acme.example")) << "Acme"
            << QStringLiteral("Acme \u00B7 Acme") << "acme.example";
        QTest::newRow("issuer equals account")
            << labelled("", "Acme", "Acme") << "Acme" << QStringLiteral("Acme \u00B7 Acme") << "";
        QTest::newRow("nickname equals issuer") << labelled("Acme", "Acme", "alice") << "Acme" << acmeAlice << "alice";
    }

    void displayTexts()
    {
        QFETCH(OTPAccount, account);
        QTEST(account.displayName(), "displayName");
        QTEST(account.subtitle(), "subtitle");
        QTEST(account.detail(), "detail");
    }

    // Valid only with a non-empty secret, 6 or 8 digits and a period from 1 through 300. So 7 and
    // 10 digits fail, as do periods 0, 301 and -30.
    void validate_data()
    {
        QTest::addColumn<QByteArray>("secret");
        QTest::addColumn<qint64>("digits");
        QTest::addColumn<qint64>("period");
        QTest::addColumn<bool>("valid");

        QTest::newRow("defaults") << QByteArray("k") << qint64(6) << qint64(30) << true;
        QTest::newRow("8 digits") << QByteArray("k") << qint64(8) << qint64(30) << true;
        QTest::newRow("7 digits") << QByteArray("k") << qint64(7) << qint64(30) << false;
        QTest::newRow("10 digits") << QByteArray("k") << qint64(10) << qint64(30) << false;
        QTest::newRow("period 1") << QByteArray("k") << qint64(6) << qint64(1) << true;
        QTest::newRow("period 300") << QByteArray("k") << qint64(6) << qint64(300) << true;
        QTest::newRow("period 0") << QByteArray("k") << qint64(6) << qint64(0) << false;
        QTest::newRow("period 301") << QByteArray("k") << qint64(6) << qint64(301) << false;
        QTest::newRow("negative period") << QByteArray("k") << qint64(6) << qint64(-30) << false;
        QTest::newRow("empty secret") << QByteArray() << qint64(6) << qint64(30) << false;
        QTest::newRow("empty secret, 8 digits") << QByteArray() << qint64(8) << qint64(300) << false;
    }

    // Any failure must be an OTPImportError of kind invalidKey. Either way validate must leave the
    // account as it was, which the copy in before checks.
    void validate()
    {
        QFETCH(QByteArray, secret);
        QFETCH(qint64, digits);
        QFETCH(qint64, period);
        QFETCH(bool, valid);
        OTPAccount account;
        account.secret = secret;
        account.digits = digits;
        account.period = period;
        const OTPAccount before = account;
        try {
            account.validate();
            QVERIFY(valid);
        } catch (const OTPImportError &error) {
            QVERIFY(!valid);
            QCOMPARE(error.kind(), OTPImportError::Kind::invalidKey);
        }
        QCOMPARE(account, before);
    }

    void encodesKeysInFieldOrder()
    {
        // Keys come out in a fixed order with no whitespace. The id is upper case without braces,
        // the secret is padded Base64, and createdAt is a number of seconds that keeps 250 ms as
        // .25.
        const QByteArray json = sample().encodeJson(OTPAccount::DateEncoding::secondsSinceReferenceDate);
        QCOMPARE(json, QByteArray("{\"id\":\"6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4B\",\"secret\":\"SGMqaS0m5e0+0y==\","
                                  "\"issuer\":\"Acme \\\"Cloud\\\"\",\"accountName\":\"alice@example.com\","
                                  "\"nickname\":\"Work\",\"algorithm\":\"sha256\",\"digits\":8,\"period\":60,"
                                  "\"colorHex\":\"FF8800\",\"isPinned\":true,\"createdAt\":725857445.25,"
                                  "\"website\":\"acme.example\"}"));
    }

    // The ISO form writes whole seconds with a Z zone. Empty optional fields are left out, not
    // written as null.
    void encodesIsoDatesToTheSecondAndLeavesAbsentKeysOut()
    {
        OTPAccount account = sample();
        account.colorHex.reset();
        account.website.reset();
        const QByteArray json = account.encodeJson(OTPAccount::DateEncoding::iso8601);
        QVERIFY(json.endsWith(R"("isPinned":true,"createdAt":"2024-01-02T03:04:05Z"})"));
        QVERIFY(!json.contains("colorHex"));
        QVERIFY(!json.contains("website"));
        QVERIFY(json.startsWith(R"({"id":"6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4B","secret":)"));
    }

    void roundTrips_data()
    {
        QTest::addColumn<OTPAccount::DateEncoding>("encoding");
        QTest::newRow("seconds") << OTPAccount::DateEncoding::secondsSinceReferenceDate;
        QTest::newRow("iso8601") << OTPAccount::DateEncoding::iso8601;
    }

    // The ISO form keeps only whole seconds, so that row drops the 250 ms first; otherwise the
    // decoded account would differ.
    void roundTrips()
    {
        QFETCH(OTPAccount::DateEncoding, encoding);
        OTPAccount account = sample();
        if (encoding == OTPAccount::DateEncoding::iso8601)
            account.createdAt = account.createdAt.addMSecs(-250);
        const auto decoded = OTPAccount::decodeJson(account.encodeJson(encoding), encoding);
        QVERIFY(decoded);
        QCOMPARE(*decoded, account);
        // The QJsonObject-level pair, toJson and fromJson, must agree with the byte-level pair.
        QCOMPARE(OTPAccount::fromJson(account.toJson(encoding), encoding), std::optional<OTPAccount>(account));
    }

    // An undefined value means the key is removed from the object. Only website and colorHex may
    // be missing or null; a numeric website still fails. Unknown keys are ignored.
    void decodingRules_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("decodes");

        const QJsonValue missing(QJsonValue::Undefined);
        QTest::newRow("no website") << "website" << missing << true;
        QTest::newRow("null website") << "website" << QJsonValue(QJsonValue::Null) << true;
        QTest::newRow("no colorHex") << "colorHex" << missing << true;
        QTest::newRow("null colorHex") << "colorHex" << QJsonValue(QJsonValue::Null) << true;
        QTest::newRow("numeric website") << "website" << QJsonValue(3) << false;
        QTest::newRow("unknown key") << "extra" << QJsonValue("ignored") << true;
        // Every other key is required, and a null nickname is refused as well.
        for (const char *key : {"id", "secret", "issuer", "accountName", "nickname", "algorithm", "digits", "period",
                                "isPinned", "createdAt"})
            QTest::addRow("no %s", key) << key << missing << false;
        QTest::newRow("null nickname") << "nickname" << QJsonValue(QJsonValue::Null) << false;
        // Algorithm names must match the lower-case raw values exactly. The id must be a bare
        // hyphenated UUID of full length, in either case.
        QTest::newRow("SHA1") << "algorithm" << QJsonValue("SHA1") << false;
        QTest::newRow("md5") << "algorithm" << QJsonValue("md5") << false;
        QTest::newRow("sha512") << "algorithm" << QJsonValue("sha512") << true;
        QTest::newRow("lower-case id") << "id" << QJsonValue("6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b") << true;
        QTest::newRow("braced id") << "id" << QJsonValue("{6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4B}") << false;
        QTest::newRow("short id") << "id" << QJsonValue("6F1C2A3B-4D5E-4F60-8A7B") << false;
        QTest::newRow("id with non-hex") << "id" << QJsonValue("6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4G") << false;
        // The secret must be strict padded Base64 with no line breaks. An empty secret and 7
        // digits still decode, because range checks are left to validate.
        QTest::newRow("bad Base64") << "secret" << QJsonValue("SGVsbG8h3q2+7w=!") << false;
        QTest::newRow("unpadded Base64") << "secret" << QJsonValue("SGVsbG8h3q2+7w") << false;
        QTest::newRow("Base64 with a line break") << "secret" << QJsonValue("SGVsbG8\nh3q2") << false;
        QTest::newRow("empty secret decodes") << "secret" << QJsonValue("") << true;
        // Numbers must be JSON numbers and whole, and flags must be JSON booleans.
        QTest::newRow("digits as text") << "digits" << QJsonValue("8") << false;
        QTest::newRow("fractional digits") << "digits" << QJsonValue(6.5) << false;
        QTest::newRow("digits 7 decodes unvalidated") << "digits" << QJsonValue(7) << true;
        QTest::newRow("period as bool") << "period" << QJsonValue(true) << false;
        QTest::newRow("isPinned as number") << "isPinned" << QJsonValue(1) << false;
        QTest::newRow("createdAt as text") << "createdAt" << QJsonValue("725857445") << false;
        // A createdAt too large to form a date is refused, while negative seconds decode.
        QTest::newRow("createdAt far future") << "createdAt" << QJsonValue(1e300) << false;
        QTest::newRow("createdAt negative") << "createdAt" << QJsonValue(-1e9) << true;
    }

    void decodingRules()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(bool, decodes);
        QJsonObject object = sampleObject();
        if (value.isUndefined())
            object.remove(key);
        else
            object.insert(key, value);
        const auto account = OTPAccount::fromJson(object, OTPAccount::DateEncoding::secondsSinceReferenceDate);
        QCOMPARE(account.has_value(), decodes);
        // When website or colorHex decode from a missing or null value, the field must come back
        // empty.
        if (account && (key == QLatin1String("website") || key == QLatin1String("colorHex")) && !value.isString())
            QVERIFY(!(key == QLatin1String("website") ? account->website : account->colorHex).has_value());
    }

    // Accepted text has whole seconds and a zone, either Z or an offset that is converted to UTC.
    // Fractions, a missing zone, a date alone, month 13 and bare digits all fail. So does an
    // offset that would move the moment outside years 1 through 9999.
    void isoDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");

        const QDateTime moment(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC);
        QTest::newRow("utc") << "2024-01-02T03:04:05Z" << moment;
        QTest::newRow("offset") << "2024-01-02T05:04:05+02:00" << moment;
        QTest::newRow("fraction") << "2024-01-02T03:04:05.5Z" << QDateTime();
        QTest::newRow("no zone") << "2024-01-02T03:04:05" << QDateTime();
        QTest::newRow("offset into year 0") << "0001-01-01T00:30:00+01:00" << QDateTime();
        QTest::newRow("offset into year 10000") << "9999-12-31T23:30:00-01:00" << QDateTime();
        QTest::newRow("first year") << "0001-01-01T00:00:00Z" << QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
        QTest::newRow("date only") << "2024-01-02" << QDateTime();
        QTest::newRow("month 13") << "2024-13-02T03:04:05Z" << QDateTime();
        QTest::newRow("number-like") << "725857445" << QDateTime();
    }

    void isoDates()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        QJsonObject object = sample().toJson(OTPAccount::DateEncoding::iso8601);
        object.insert(QLatin1String("createdAt"), text);
        const auto account = OTPAccount::fromJson(object, OTPAccount::DateEncoding::iso8601);
        QCOMPARE(account.has_value(), expected.isValid());
        if (account)
            QCOMPARE(account->createdAt, expected);
        // The other container's form is refused.
        QVERIFY(!OTPAccount::fromJson(object, OTPAccount::DateEncoding::secondsSinceReferenceDate));
    }

    // Only a JSON object decodes; an array, truncated text and empty input all give nullopt.
    void decodeJsonRefusesNonObjects()
    {
        QVERIFY(!OTPAccount::decodeJson("[]", OTPAccount::DateEncoding::iso8601));
        QVERIFY(!OTPAccount::decodeJson("{", OTPAccount::DateEncoding::iso8601));
        QVERIFY(!OTPAccount::decodeJson("", OTPAccount::DateEncoding::iso8601));
    }

    // Each change alters one field of a different kind: a bool, a date by 1 ms, a reset optional,
    // an optional's value and a plain string. Each change must make the copies unequal.
    void equalityCoversEveryField()
    {
        const OTPAccount base = sample();
        QCOMPARE(sample(), base);
        OTPAccount changed = base;
        changed.isPinned = false;
        QVERIFY(changed != base);
        changed = base;
        changed.createdAt = base.createdAt.addMSecs(1);
        QVERIFY(changed != base);
        changed = base;
        changed.website.reset();
        QVERIFY(changed != base);
        changed = base;
        changed.colorHex = QStringLiteral("FF8801");
        QVERIFY(changed != base);
        changed = base;
        changed.nickname.clear();
        QVERIFY(changed != base);
    }

    // Raw values are lower-case names, and fromRawValue matches them exactly, so upper case, a
    // trailing space and empty text give nullopt.
    void algorithms()
    {
        QCOMPARE(OTPAlgorithms::rawValue(OTPAlgorithm::sha1), QStringLiteral("sha1"));
        QCOMPARE(OTPAlgorithms::rawValue(OTPAlgorithm::sha256), QStringLiteral("sha256"));
        QCOMPARE(OTPAlgorithms::rawValue(OTPAlgorithm::sha512), QStringLiteral("sha512"));
        QCOMPARE(OTPAlgorithms::fromRawValue(QStringLiteral("sha256")), std::optional(OTPAlgorithm::sha256));
        QCOMPARE(OTPAlgorithms::fromRawValue(QStringLiteral("SHA1")), std::nullopt);
        QCOMPARE(OTPAlgorithms::fromRawValue(QStringLiteral("sha1 ")), std::nullopt);
        QCOMPARE(OTPAlgorithms::fromRawValue(QString()), std::nullopt);
    }

    void importErrorTexts_data()
    {
        QTest::addColumn<OTPImportError::Kind>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("unsupportedType") << OTPImportError::Kind::unsupportedType
                                         << "Counter-based codes aren't supported";
        QTest::newRow("invalidKey") << OTPImportError::Kind::invalidKey << "That key isn't valid";
        QTest::newRow("notAnOTPCode") << OTPImportError::Kind::notAnOTPCode << "That QR isn't a 2FA code";
        QTest::newRow("singleAccountQR")
            << OTPImportError::Kind::singleAccountQR
            << QString::fromUtf8("That's a single account QR \xE2\x80\x94 use Scan QR on screen or From image");
        QTest::newRow("emptyPayload") << OTPImportError::Kind::emptyPayload << "That QR has no accounts in it";
    }

    // Each kind maps to one fixed sentence, and message, what() and describe all return it.
    void importErrorTexts()
    {
        QFETCH(OTPImportError::Kind, kind);
        QFETCH(QString, text);
        const OTPImportError error(kind);
        QCOMPARE(error.message(), text);
        QCOMPARE(QString::fromUtf8(error.what()), text);
        QCOMPARE(describe(error), text);
    }

    // Equality of unsupportedType errors compares the type text they were given, yet message
    // ignores that text.
    void unsupportedTypesCompareByText()
    {
        QVERIFY(OTPImportError::unsupportedType(QStringLiteral("hotp")) ==
                OTPImportError::unsupportedType(QStringLiteral("hotp")));
        QVERIFY(!(OTPImportError::unsupportedType(QStringLiteral("hotp")) ==
                  OTPImportError::unsupportedType(QStringLiteral("steam"))));
        QVERIFY(
            !(OTPImportError(OTPImportError::Kind::invalidKey) == OTPImportError(OTPImportError::Kind::emptyPayload)));
        // Every type gets the same sentence; the payload is never shown.
        QCOMPARE(OTPImportError::unsupportedType(QStringLiteral("steam")).message(),
                 QStringLiteral("Counter-based codes aren't supported"));
    }
};

// Expands to this test's entry point. The moc include supplies the Q_OBJECT code for a class that
// is defined in a .cpp file.
VARNELO_TEST_MAIN(TestOTPAccount)
#include "tst_otpaccount.moc"
