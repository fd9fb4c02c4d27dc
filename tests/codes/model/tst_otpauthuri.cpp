/*
 * Tests Base32 decoding and OTPAuthURI parsing with Qt Test's data-driven slots, where each _data
 * slot adds named columns and rows and the slot of the same name without the suffix fetches them
 * by column name. Failing cases go through importError, which turns a thrown OTPImportError into
 * an optional so a test can check its kind and, for URIs, its type. Parsing cases check the fields
 * the parser fills, that the remaining OTPAccount fields stay at their defaults, and that each
 * result gets a fresh id and a creation date bracketed by the clock. splitLabel is also exercised
 * on its own, apart from any URI.
 */
#include "codes/model/Base32.h"
#include "codes/model/OTPAuthURI.h"
#include "codes/model/OTPImportError.h"

#include "support/TestMain.h"

namespace {

// "Hello!" followed by 0xDE 0xAD 0xBE 0xEF.
const QByteArray helloKey = QByteArray::fromHex("48656c6c6f21deadbeef");
// Sixteen symbols carry 16 × 5 = 80 bits, exactly the 10 bytes of helloKey, so decoding it needs
// no padding and drops no bits.
const QString helloBase32 = QStringLiteral("JBSWY3DPEHPK3PXP");

// Runs the action and returns the OTPImportError it threw, or nullopt if it returned normally;
// exceptions of any other type are not caught here and escape into the test.
std::optional<OTPImportError> importError(const std::function<void()> &action)
{
    try {
        action();
    } catch (const OTPImportError &error) {
        return error;
    }
    return std::nullopt;
}

} // namespace

class TestOTPAuthURI : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void base32Decodes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");

        QTest::newRow("plain") << helloBase32 << helloKey;
        // Decoding accepts lower-case letters, and spaces, hyphens and '=' are skipped wherever
        // they appear, as the following rows show.
        QTest::newRow("lower case") << "jbswy3dpehpk3pxp" << helloKey;
        QTest::newRow("groups of four") << "JBSW Y3DP EHPK 3PXP" << helloKey;
        QTest::newRow("hyphens") << "JBSW-Y3DP-EHPK-3PXP" << helloKey;
        QTest::newRow("trailing equals") << "JBSWY3DPEHPK3PXP======" << helloKey;
        QTest::newRow("separators anywhere") << " =J-B SWY3DPEHPK3PXP-" << helloKey;
        QTest::newRow("rfc 4648 f") << "MY" << QByteArray("f");
        QTest::newRow("rfc 4648 fo") << "MZXQ" << QByteArray("fo");
        QTest::newRow("rfc 4648 foo") << "MZXW6" << QByteArray("foo");
        QTest::newRow("rfc 4648 foob") << "MZXW6YQ" << QByteArray("foob");
        QTest::newRow("rfc 4648 fooba") << "MZXW6YTB" << QByteArray("fooba");
        QTest::newRow("rfc 4648 foobar") << "MZXW6YTBOI======" << QByteArray("foobar");
        // One symbol holds only 5 bits, fewer than a byte, so nothing is produced; the empty and
        // separator-only rows likewise decode to an empty array rather than throwing.
        QTest::newRow("one symbol gives nothing") << "M" << QByteArray();
        QTest::newRow("empty") << "" << QByteArray();
        QTest::newRow("only separators") << " -=- " << QByteArray();
        // Eight symbols give 8 × 5 = 40 bits, which is five whole bytes.
        QTest::newRow("all ones") << "77777777" << QByteArray::fromHex("ffffffffff");
    }

    void base32Decodes()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(Base32::decode(text), bytes);
    }

    // Output size is the number of whole bytes in symbols × 5 bits, with leftover bits dropped: 26
    // × 5 = 130 bits is 16 bytes plus 2 bits, and 100000 × 5 = 500000 bits is 62500 bytes.
    void base32Lengths_data()
    {
        QTest::addColumn<int>("symbols");
        QTest::addColumn<int>("bytes");
        QTest::newRow("16") << 16 << 10;
        QTest::newRow("26, last 2 bits dropped") << 26 << 16;
        QTest::newRow("32") << 32 << 20;
        QTest::newRow("2") << 2 << 1;
        QTest::newRow("100000") << 100000 << 62500;
    }

    void base32Lengths()
    {
        QFETCH(int, symbols);
        QFETCH(int, bytes);
        QCOMPARE(Base32::decode(QString(symbols, QLatin1Char('A'))).size(), bytes);
    }

    // Digits 0, 1, 8 and 9 lie outside the Base32 alphabet; tabs, line breaks, underscores and
    // non-ASCII characters are not treated as separators either, so each of these rows must throw
    // invalidKey.
    void base32Rejects_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("digit 1") << "JBSWY3DPEHPK3PX1";
        QTest::newRow("digit 8") << "JBSWY3DPEHPK3PX8";
        QTest::newRow("digit 0") << "0BSWY3DPEHPK3PXP";
        QTest::newRow("digit 9") << "JBSWY3DP9HPK3PXP";
        QTest::newRow("tab inside") << "JBSW\tY3DP";
        QTest::newRow("line break inside") << "JBSW\nY3DP";
        QTest::newRow("underscore") << "JBSW_Y3DP";
        QTest::newRow("non-ASCII letter") << QString::fromUtf8("JBSW\xC3\x84Y3DP");
        QTest::newRow("no-break space") << QString::fromUtf8("JBSW\xC2\xA0Y3DP");
        QTest::newRow("NUL") << QString(QChar(0)) + QLatin1String("JBSW");
        QTest::newRow("emoji") << QString::fromUtf8("\xF0\x9F\x94\x91");
    }

    void base32Rejects()
    {
        QFETCH(QString, text);
        // The result is discarded; only whether decode throws matters here.
        const auto error = importError([&] { (void)Base32::decode(text); });
        QVERIFY(error);
        QCOMPARE(error->kind(), OTPImportError::Kind::invalidKey);
    }

    void parsesAccounts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("issuer");
        QTest::addColumn<QString>("accountName");
        QTest::addColumn<OTPAlgorithm>("algorithm");
        QTest::addColumn<qint64>("digits");
        QTest::addColumn<qint64>("period");

        // Unless a row sets them, the parser's defaults are expected: SHA-1, 6 digits and a 30
        // second period.
        const auto sha1 = OTPAlgorithm::sha1;
        const QString uri = QStringLiteral("otpauth://totp/");
        const QString secret = QStringLiteral("secret=") + helloBase32;
        // Text that is not an otpauth URI is taken as a bare Base32 key, so issuer and account
        // name stay empty.
        QTest::newRow("bare key") << helloBase32 << ""
                                  << "" << sha1 << qint64(6) << qint64(30);
        // The parser trims surrounding blanks, including this trailing line break, before
        // decoding, even though Base32::decode alone rejects a line break.
        QTest::newRow("bare key in groups, trimmed") << "  jbsw y3dp ehpk 3pxp\n"
                                                     << ""
                                                     << "" << sha1 << qint64(6) << qint64(30);
        QTest::newRow("label with issuer") << uri + "Acme:alice?" + secret << "Acme"
                                           << "alice" << sha1 << qint64(6) << qint64(30);
        // A non-empty issuer parameter replaces the issuer taken from the label, but empty or
        // blank values fall back to the label's issuer, and the value is trimmed before use.
        QTest::newRow("issuer parameter wins") << uri + "Acme:alice?" + secret + "&issuer=Other"
                                               << "Other"
                                               << "alice" << sha1 << qint64(6) << qint64(30);
        QTest::newRow("empty issuer parameter") << uri + "Acme:alice?" + secret + "&issuer="
                                                << "Acme"
                                                << "alice" << sha1 << qint64(6) << qint64(30);
        QTest::newRow("blank issuer parameter") << uri + "Acme:alice?" + secret + "&issuer=%20%09%20"
                                                << "Acme"
                                                << "alice" << sha1 << qint64(6) << qint64(30);
        QTest::newRow("issuer parameter trimmed") << uri + "alice?" + secret + "&issuer=%20Other%20"
                                                  << "Other"
                                                  << "alice" << sha1 << qint64(6) << qint64(30);
        // The label is split only at its first colon, so later colons stay in the account name.
        QTest::newRow("further colons stay") << uri + "A:b:c?" + secret << "A"
                                             << "b:c" << sha1 << qint64(6) << qint64(30);
        QTest::newRow("no colon") << uri + "alice?" + secret << ""
                                  << "alice" << sha1 << qint64(6) << qint64(30);
        // The label is percent-decoded before it is split, so %3A acts as the separator and the
        // encoded spaces are trimmed from both halves.
        QTest::newRow("encoded colon and spaces") << uri + "%20Acme%20%3A%20alice%20?" + secret << "Acme"
                                                  << "alice" << sha1 << qint64(6) << qint64(30);
        QTest::newRow("no label") << "otpauth://totp?" + secret << ""
                                  << "" << sha1 << qint64(6) << qint64(30);
        // Scheme, host and parameter names are matched without regard to case, and when a
        // parameter repeats, its last value is used.
        QTest::newRow("capitals in scheme and host") << "OTPAUTH://TOTP/Acme:alice?" + secret << "Acme"
                                                     << "alice" << sha1 << qint64(6) << qint64(30);
        QTest::newRow("capital parameter names") << uri + "x?SECRET=" + helloBase32 + "&Digits=8"
                                                 << ""
                                                 << "x" << sha1 << qint64(8) << qint64(30);
        QTest::newRow("later secret wins") << uri + "x?secret=AAAA&secret=" + helloBase32 << ""
                                           << "x" << sha1 << qint64(6) << qint64(30);
        QTest::newRow("sha256 in capitals") << uri + "x?" + secret + "&algorithm=SHA256"
                                            << ""
                                            << "x" << OTPAlgorithm::sha256 << qint64(6) << qint64(30);
        QTest::newRow("sha512") << uri + "x?" + secret + "&algorithm=sha512"
                                << ""
                                << "x" << OTPAlgorithm::sha512 << qint64(6) << qint64(30);
        QTest::newRow("digits 08") << uri + "x?" + secret + "&digits=08"
                                   << ""
                                   << "x" << sha1 << qint64(8) << qint64(30);
        // Digits accept a leading zero and a plus sign, whether the plus is percent-encoded or
        // literal; a literal '+' in the query is not read as a space.
        QTest::newRow("digits +8") << uri + "x?" + secret + "&digits=%2B8"
                                   << ""
                                   << "x" << sha1 << qint64(8) << qint64(30);
        QTest::newRow("literal + stays a plus") << uri + "x?" + secret + "&digits=+8"
                                                << ""
                                                << "x" << sha1 << qint64(8) << qint64(30);
        QTest::newRow("period 300") << uri + "x?" + secret + "&period=300"
                                    << ""
                                    << "x" << sha1 << qint64(6) << qint64(300);
        QTest::newRow("period 1") << uri + "x?" + secret + "&period=1"
                                  << ""
                                  << "x" << sha1 << qint64(6) << qint64(1);
        // Parameters the parser does not know are ignored rather than rejected.
        QTest::newRow("unknown parameters ignored") << uri + "x?" + secret + "&counter=5&image=http://x"
                                                    << ""
                                                    << "x" << sha1 << qint64(6) << qint64(30);
        // The secret is percent-decoded first, then Base32 skips the spaces, hyphens and
        // now-literal '=' signs.
        QTest::newRow("secret with separators") << uri + "x?secret=jbsw%20y3dp-ehpk-3pxp%3D%3D"
                                                << ""
                                                << "x" << sha1 << qint64(6) << qint64(30);
    }

    void parsesAccounts()
    {
        QFETCH(QString, text);
        // Taken before parsing so it bounds the account's creation date from below.
        const QDateTime before = QDateTime::currentDateTimeUtc();
        const OTPAccount account = OTPAuthURI::parse(text);
        // Creation dates run ahead of the clock when accounts are made faster than one a
        // millisecond; the next one handed out is still later than this account's.
        const QDateTime after = OTPAccount::newCreationDate();

        QTEST(account.issuer, "issuer");
        QTEST(account.accountName, "accountName");
        QTEST(account.algorithm, "algorithm");
        QTEST(account.digits, "digits");
        QTEST(account.period, "period");
        QCOMPARE(account.secret, helloKey);
        // Parsing must assign a fresh id; the fields checked after it keep their empty or false
        // defaults.
        QVERIFY(!account.id.isNull());
        QVERIFY(account.nickname.isEmpty());
        QVERIFY(!account.colorHex);
        QVERIFY(!account.website);
        QVERIFY(!account.isPinned);
        // The creation date must fall in the half-open range from before the parse up to the next
        // date handed out.
        QVERIFY(account.createdAt >= before && account.createdAt < after);
    }

    void rejects_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<OTPImportError>("expected");

        const OTPImportError invalidKey(OTPImportError::Kind::invalidKey);
        const OTPImportError notAnOTPCode(OTPImportError::Kind::notAnOTPCode);
        const QString uri = QStringLiteral("otpauth://totp/x?secret=") + helloBase32;

        // Text that is empty after trimming, or that decodes to no bytes, such as a single symbol,
        // is reported as invalidKey rather than yielding an account with an empty secret.
        QTest::newRow("empty text") << "" << invalidKey;
        QTest::newRow("only blanks") << " \n\t " << invalidKey;
        QTest::newRow("bare key with 1") << "JBSWY3DPEHPK3PX1" << invalidKey;
        QTest::newRow("single symbol") << "J" << invalidKey;
        // Without "://", the text is reported with the invalidKey kind, the same as a bad bare
        // key, not as notAnOTPCode.
        QTest::newRow("otpauth without ://") << "otpauth:totp/x?secret=JBSW" << invalidKey;
        QTest::newRow("no secret") << "otpauth://totp/x" << invalidKey;
        // A secret that is missing, has no value, or holds only separators leaves no key bytes and
        // is rejected the same way.
        QTest::newRow("empty secret") << "otpauth://totp/x?secret=" << invalidKey;
        QTest::newRow("secret without =") << "otpauth://totp/x?secret" << invalidKey;
        QTest::newRow("secret of separators") << "otpauth://totp/x?secret=--" << invalidKey;
        QTest::newRow("bad secret") << "otpauth://totp/x?secret=JBSW1" << invalidKey;
        QTest::newRow("md5") << uri + "&algorithm=md5" << invalidKey;
        QTest::newRow("empty algorithm") << uri + "&algorithm=" << invalidKey;
        // Digits of 7 and 10 are refused although 6 and 8 are accepted elsewhere.
        QTest::newRow("digits 7") << uri + "&digits=7" << invalidKey;
        QTest::newRow("digits 10") << uri + "&digits=10" << invalidKey;
        // Unlike the issuer, digits are not trimmed, so a decoded leading space fails.
        QTest::newRow("digits with space") << uri + "&digits=%208" << invalidKey;
        QTest::newRow("digits empty") << uri + "&digits" << invalidKey;
        QTest::newRow("digits sign only") << uri + "&digits=-" << invalidKey;
        QTest::newRow("digits hex") << uri + "&digits=0x8" << invalidKey;
        // A value too large for 64 bits is rejected rather than wrapped, and a non-ASCII digit is
        // not counted as a digit.
        QTest::newRow("digits beyond 64 bits") << uri + "&digits=99999999999999999999" << invalidKey;
        QTest::newRow("digits Arabic-Indic") << uri + "&digits=%D9%A8" << invalidKey;
        // Periods of 1 and 300 parse, while 0, 301, negative and fractional values are refused.
        QTest::newRow("period 0") << uri + "&period=0" << invalidKey;
        QTest::newRow("period 301") << uri + "&period=301" << invalidKey;
        QTest::newRow("period -30") << uri + "&period=-30" << invalidKey;
        QTest::newRow("period 30.5") << uri + "&period=30.5" << invalidKey;
        // Any scheme other than otpauth, or a URI that cannot be parsed at all (a raw space, a bad
        // percent escape, a non-numeric port), gives notAnOTPCode.
        QTest::newRow("web address") << "https://example.com/?secret=JBSWY3DP" << notAnOTPCode;
        QTest::newRow("migration scheme") << "otpauth-migration://offline?data=AAAA" << notAnOTPCode;
        QTest::newRow("no scheme") << "://totp/x?secret=JBSWY3DP" << notAnOTPCode;
        QTest::newRow("space in label") << "otpauth://totp/a b?secret=JBSWY3DP" << notAnOTPCode;
        QTest::newRow("bad percent escape") << "otpauth://totp/a%zz?secret=JBSWY3DP" << notAnOTPCode;
        QTest::newRow("bad port") << "otpauth://totp:port/x?secret=JBSWY3DP" << notAnOTPCode;
        // Another host gives unsupportedType carrying the host in lower case, whatever case the
        // URI used.
        QTest::newRow("hotp") << "otpauth://hotp/x?secret=JBSWY3DP&counter=1"
                              << OTPImportError::unsupportedType(QStringLiteral("hotp"));
        QTest::newRow("HOTP in capitals")
            << "otpauth://HOTP/x?secret=JBSWY3DP" << OTPImportError::unsupportedType(QStringLiteral("hotp"));
        // With no host, the type carried by the error is a null string.
        QTest::newRow("no host") << "otpauth:///x?secret=JBSWY3DP" << OTPImportError::unsupportedType(QString());
        QTest::newRow("steam") << "otpauth://steam/x?secret=JBSWY3DP"
                               << OTPImportError::unsupportedType(QStringLiteral("steam"));
    }

    void rejects()
    {
        QFETCH(QString, text);
        QFETCH(OTPImportError, expected);
        const auto error = importError([&] { (void)OTPAuthURI::parse(text); });
        // On failure the offending text is printed, since the row name alone may not show it.
        QVERIFY2(error, qPrintable(text));
        QCOMPARE(error->kind(), expected.kind());
        // The type is compared as well as the kind, so unsupportedType rows also check the
        // reported host.
        QCOMPARE(error->type(), expected.type());
    }

    // Parsing the same text twice must give two distinct accounts with equal secrets, so the
    // result is never reused between calls.
    void eachParseMakesANewAccount()
    {
        const QString text = QStringLiteral("otpauth://totp/Acme:alice?secret=") + helloBase32;
        const OTPAccount first = OTPAuthURI::parse(text);
        const OTPAccount second = OTPAuthURI::parse(text);
        QVERIFY(first.id != second.id);
        // The accounts compare unequal even though they came from identical text.
        QVERIFY(first != second);
        QCOMPARE(second.secret, first.secret);
    }

    void splitLabel_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("issuer");
        QTest::addColumn<QString>("account");
        QTest::newRow("plain") << "Acme:alice"
                               << "Acme"
                               << "alice";
        // Spaces, a tab and a non-ASCII blank around the colon are trimmed from both halves.
        QTest::newRow("blanks trimmed") << QString::fromUtf8(" Acme\t:\xE2\x80\x83"
                                                             "alice ")
                                        << "Acme"
                                        << "alice";
        // Trimming leaves line breaks in place, so the trailing newline stays part of the account.
        QTest::newRow("line breaks stay") << "Acme:alice\n"
                                          << "Acme"
                                          << "alice\n";
        // Without a colon the whole trimmed label is the account and the issuer is empty; a
        // leading or trailing colon leaves the matching half empty.
        QTest::newRow("no colon") << "  alice  "
                                  << ""
                                  << "alice";
        QTest::newRow("leading colon") << ":alice"
                                       << ""
                                       << "alice";
        QTest::newRow("trailing colon") << "Acme:"
                                        << "Acme"
                                        << "";
        QTest::newRow("two colons") << "A:b:c"
                                    << "A"
                                    << "b:c";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }

    void splitLabel()
    {
        QFETCH(QString, label);
        // splitLabel returns a pair that is unpacked here as issuer then account.
        const auto [issuer, account] = OTPAuthURI::splitLabel(label);
        QTEST(issuer, "issuer");
        QTEST(account, "account");
    }
};

VARNELO_TEST_MAIN(TestOTPAuthURI)
#include "tst_otpauthuri.moc"
