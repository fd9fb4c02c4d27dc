/*
 * Tests TOTP::code, CodeTick and CodeTicker against published vectors and against referenceCode, a
 * separate HOTP built on Qt's own HMAC. The vector slots fix the expected strings for each
 * algorithm and for one-second periods, where the counter equals the seconds. Other slots cover
 * how the code handles out-of-range digits and periods, instants before 1970, invalid instants,
 * extreme instants and keys of any length. The final slots check that a CodeTick carries the code
 * together with the seconds remaining and the expiring flag, and that a CodeTicker's answers
 * always match a freshly made CodeTick, including after the account is edited.
 */
#include "codes/model/CodeTick.h"
#include "codes/model/CodeTicker.h"
#include "codes/model/TOTP.h"

#include "support/TestMain.h"

#include <QMessageAuthenticationCode>

#include <limits>

namespace {

// ASCII digit seeds whose lengths, 20, 32 and 64 bytes, match the digest sizes of SHA-1, SHA-256
// and SHA-512.
const QByteArray sha1Seed = "12345678901234567890";
const QByteArray sha256Seed = "12345678901234567890123456789012";
const QByteArray sha512Seed = "1234567890123456789012345678901234567890123456789012345678901234";

// Builds a UTC instant from whole seconds since 1970; negative values give instants before 1970.
QDateTime at(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

// An independent HOTP (Qt's HMAC, not the one under test) for checking counters.
QString referenceCode(const QByteArray &key, quint64 counter, int digits)
{
    // The counter is written as 8 big-endian bytes: each pass stores the low byte at the highest
    // remaining index, then shifts the counter right by 8.
    QByteArray message(8, '\0');
    for (int i = 7; i >= 0; --i, counter >>= 8)
        message[i] = char(counter & 0xff);
    const QByteArray mac = QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha1);
    // The low four bits of the last MAC byte give an offset from 0 to 15, so the four bytes read
    // end at index 18 at most, inside the 20-byte SHA-1 MAC.
    const int offset = mac.at(mac.size() - 1) & 0x0f;
    quint32 number = 0;
    for (int i = 0; i < 4; ++i)
        number = (number << 8) | quint8(mac.at(offset + i));
    // Clearing the top bit leaves a 31-bit number, at most 2147483647.
    number &= 0x7fffffff;
    quint64 modulus = 1;
    // For 10 or more digits the loop never runs and no modulo is applied, because 10^10 already
    // exceeds any 31-bit number; padding then fills to the requested width.
    for (int i = 0; i < digits && digits < 10; ++i)
        modulus *= 10;
    return QString::number(digits < 10 ? number % modulus : number).rightJustified(digits, QLatin1Char('0'));
}

// Only the secret and the period are set; algorithm and digits keep OTPAccount's defaults.
OTPAccount account(qint64 period)
{
    OTPAccount account;
    account.secret = sha1Seed;
    account.period = period;
    return account;
}

} // namespace

class TestTOTP : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rfc6238Vectors_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<OTPAlgorithm>("algorithm");
        QTest::addColumn<QString>("expected");

        struct Row {
            qint64 seconds;
            const char *sha1;
            const char *sha256;
            const char *sha512;
        };
        const Row rows[] = {
            {59, "94287082", "46119246", "90693936"},         {1111111109, "07081804", "68084774", "25091201"},
            {1111111111, "14050471", "67062674", "99943326"}, {1234567890, "89005924", "91819424", "93441116"},
            {2000000000, "69279037", "90698825", "38618901"}, {20000000000, "65353130", "77737706", "47863826"},
        };
        for (const Row &row : rows) {
            QTest::addRow("sha1 %lld", row.seconds)
                << row.seconds << OTPAlgorithm::sha1 << QString::fromLatin1(row.sha1);
            QTest::addRow("sha256 %lld", row.seconds)
                << row.seconds << OTPAlgorithm::sha256 << QString::fromLatin1(row.sha256);
            QTest::addRow("sha512 %lld", row.seconds)
                << row.seconds << OTPAlgorithm::sha512 << QString::fromLatin1(row.sha512);
        }
    }

    void rfc6238Vectors()
    {
        QFETCH(qint64, seconds);
        QFETCH(OTPAlgorithm, algorithm);
        QFETCH(QString, expected);
        // Each algorithm uses the seed whose length matches its digest.
        const QByteArray seed = algorithm == OTPAlgorithm::sha1     ? sha1Seed
                                : algorithm == OTPAlgorithm::sha256 ? sha256Seed
                                                                    : sha512Seed;
        // Eight digits with a 30 second period, so for example 59 seconds gives counter 59 / 30 =
        // 1.
        QCOMPARE(TOTP::code(seed, at(seconds), algorithm, 8, 30), expected);
    }

    // With a period of one second the counter is the whole seconds, which turns the
    // time-based code into the counter-based one of RFC 4226.
    void rfc4226Vectors_data()
    {
        QTest::addColumn<qint64>("counter");
        QTest::addColumn<QString>("sixDigits");
        QTest::addColumn<QString>("tenDigits");

        QTest::newRow("0") << qint64(0) << "755224"
                           << "1284755224";
        QTest::newRow("1") << qint64(1) << "287082"
                           << "1094287082";
        QTest::newRow("2") << qint64(2) << "359152"
                           << "0137359152";
        QTest::newRow("3") << qint64(3) << "969429"
                           << "1726969429";
        QTest::newRow("4") << qint64(4) << "338314"
                           << "1640338314";
        QTest::newRow("5") << qint64(5) << "254676"
                           << "0868254676";
        QTest::newRow("6") << qint64(6) << "287922"
                           << "1918287922";
        QTest::newRow("7") << qint64(7) << "162583"
                           << "0082162583";
        QTest::newRow("8") << qint64(8) << "399871"
                           << "0673399871";
        QTest::newRow("9") << qint64(9) << "520489"
                           << "0645520489";
    }

    void rfc4226Vectors()
    {
        QFETCH(qint64, counter);
        QFETCH(QString, sixDigits);
        QFETCH(QString, tenDigits);
        // A one-second period makes the counter equal to the seconds, so at(counter) selects that
        // counter directly.
        QCOMPARE(TOTP::code(sha1Seed, at(counter), OTPAlgorithm::sha1, 6, 1), sixDigits);
        // Ten digits are the full 31-bit number, zero-padded, with no modulo.
        QCOMPARE(TOTP::code(sha1Seed, at(counter), OTPAlgorithm::sha1, 10, 1), tenDigits);
    }

    void clampsAndPadding_data()
    {
        QTest::addColumn<qint64>("digits");
        QTest::addColumn<qint64>("period");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("expected");

        // Counter 7 is 0082162583 in full: a good case for leading zeros.
        QTest::newRow("9 digits keep the leading zero") << qint64(9) << qint64(1) << qint64(7) << "082162583";
        // One digit keeps only the last digit of the full number 0082162583, which is 3; digits
        // below 1 are raised to 1 and digits above 10 are lowered to 10.
        QTest::newRow("1 digit") << qint64(1) << qint64(1) << qint64(7) << "3";
        QTest::newRow("0 digits become 1") << qint64(0) << qint64(1) << qint64(7) << "3";
        QTest::newRow("negative digits become 1") << qint64(-5) << qint64(1) << qint64(7) << "3";
        QTest::newRow("11 digits become 10") << qint64(11) << qint64(1) << qint64(7) << "0082162583";
        QTest::newRow("huge digits become 10")
            << std::numeric_limits<qint64>::max() << qint64(1) << qint64(7) << "0082162583";
        // A period of zero or less is treated as one second, so 7 seconds gives counter 7 and its
        // six-digit code.
        QTest::newRow("period 0 counts seconds") << qint64(6) << qint64(0) << qint64(7) << "162583";
        QTest::newRow("negative period counts seconds") << qint64(6) << qint64(-30) << qint64(7) << "162583";
        QTest::newRow("smallest period counts seconds")
            << qint64(6) << std::numeric_limits<qint64>::min() << qint64(7) << "162583";
        // 2000000000 divided by the largest period is 0, giving counter 0's code.
        QTest::newRow("huge period gives counter 0")
            << qint64(6) << std::numeric_limits<qint64>::max() << qint64(2000000000) << "755224";
        // Any instant before 1970 uses counter 0, no matter how far back it lies.
        QTest::newRow("before 1970 uses counter 0") << qint64(6) << qint64(30) << qint64(-1) << "755224";
        QTest::newRow("far before 1970 uses counter 0") << qint64(6) << qint64(1) << qint64(-62135596800) << "755224";
        // 29 / 30 is still counter 0, while 30 / 30 moves to counter 1, matching the six-digit
        // codes of counters 0 and 1.
        QTest::newRow("same period same code") << qint64(6) << qint64(30) << qint64(29) << "755224";
        QTest::newRow("next period next counter") << qint64(6) << qint64(30) << qint64(30) << "287082";
    }

    void clampsAndPadding()
    {
        QFETCH(qint64, digits);
        QFETCH(qint64, period);
        QFETCH(qint64, seconds);
        QFETCH(QString, expected);
        QCOMPARE(TOTP::code(sha1Seed, at(seconds), OTPAlgorithm::sha1, digits, period), expected);
    }

    void fractionsOfASecondRoundDown()
    {
        // 29999 ms is 29 whole seconds, so counter 0; -1 ms also gives counter 0, because negative
        // instants use counter 0 rather than counter -1.
        const QDateTime justBefore = QDateTime::fromMSecsSinceEpoch(29999, Qt::UTC);
        const QDateTime justAfterEpoch = QDateTime::fromMSecsSinceEpoch(-1, Qt::UTC);
        QCOMPARE(TOTP::code(sha1Seed, justBefore, OTPAlgorithm::sha1, 6, 30), QStringLiteral("755224"));
        QCOMPARE(TOTP::code(sha1Seed, justAfterEpoch, OTPAlgorithm::sha1, 6, 1), QStringLiteral("755224"));
    }

    void extremeInstantsGiveTheirCounter_data()
    {
        QTest::addColumn<qint64>("msecs");
        QTest::addColumn<qint64>("period");

        QTest::newRow("year 200000, 30 s") << qint64(6311390400000000) << qint64(30);
        QTest::newRow("year 200000, 1 s") << qint64(6311390400000000) << qint64(1);
        QTest::newRow("largest msecs") << std::numeric_limits<qint64>::max() << qint64(30);
        QTest::newRow("smallest msecs") << std::numeric_limits<qint64>::min() << qint64(30);
    }

    void extremeInstantsGiveTheirCounter()
    {
        QFETCH(qint64, msecs);
        QFETCH(qint64, period);
        const QDateTime instant = QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
        // The expected counter is 0 for an instant QDateTime cannot represent or one before 1970,
        // and otherwise milliseconds / 1000 / period; for the first row that is 6311390400000 / 30
        // = 210379680000.
        quint64 counter = 0;
        if (instant.isValid() && instant.toMSecsSinceEpoch() >= 0)
            counter = quint64(instant.toMSecsSinceEpoch() / 1000 / period);
        QCOMPARE(TOTP::code(sha1Seed, instant, OTPAlgorithm::sha1, 8, period), referenceCode(sha1Seed, counter, 8));
    }

    void anInvalidInstantCountsAsNineteenSeventy()
    {
        // A default-constructed QDateTime is invalid and is expected to give counter 0's code, the
        // same as 1970.
        QCOMPARE(TOTP::code(sha1Seed, QDateTime(), OTPAlgorithm::sha1, 6, 30), QStringLiteral("755224"));
    }

    void anyKeyIsAccepted_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("one byte") << QByteArray(1, '\0');
        // 200 bytes is longer than the 64-byte HMAC block used with SHA-1, so the key is hashed
        // before use; the empty and one-byte keys test the other end.
        QTest::newRow("longer than a block") << QByteArray(200, 'k');
    }

    void anyKeyIsAccepted()
    {
        QFETCH(QByteArray, key);
        for (const qint64 seconds : {qint64(0), qint64(59), qint64(1234567890)}) {
            // At 0, 59 and 1234567890 seconds the counters are 0, 1 and 41152263.
            const quint64 counter = quint64(seconds / 30);
            QCOMPARE(TOTP::code(key, at(seconds), OTPAlgorithm::sha1, 8, 30), referenceCode(key, counter, 8));
        }
        // SHA-512 has no reference here, so only the length of the result is checked.
        QCOMPARE(TOTP::code(key, at(59), OTPAlgorithm::sha512, 6, 30).size(), 6);
    }

    void ticks_data()
    {
        QTest::addColumn<qint64>("period");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<qint64>("remaining");
        QTest::addColumn<bool>("expiring");

        // Remaining is the period minus the seconds already elapsed in it, and a tick counts as
        // expiring at 5 seconds or fewer: 1234567884 is 24 seconds into its period, leaving 6,
        // while 1234567885 leaves 5.
        QTest::newRow("start of a period") << qint64(30) << qint64(1234567860) << qint64(30) << false;
        QTest::newRow("6 left") << qint64(30) << qint64(1234567884) << qint64(6) << false;
        QTest::newRow("5 left") << qint64(30) << qint64(1234567885) << qint64(5) << true;
        QTest::newRow("1 left") << qint64(30) << qint64(1234567889) << qint64(1) << true;
        // A period of 0 behaves like 1, so every second has exactly 1 remaining.
        QTest::newRow("period 0 counts as 1") << qint64(0) << qint64(1234567889) << qint64(1) << true;
        // Before 1970 the position is floored: -1 s is 29 seconds into its period, leaving 1, and
        // -25 s is 5 seconds in, leaving 25.
        QTest::newRow("before 1970 stays in range") << qint64(30) << qint64(-1) << qint64(1) << true;
        QTest::newRow("long before 1970") << qint64(30) << qint64(-25) << qint64(25) << false;
    }

    void ticks()
    {
        QFETCH(qint64, period);
        QFETCH(qint64, seconds);
        QFETCH(qint64, remaining);
        QFETCH(bool, expiring);
        const OTPAccount account = ::account(period);
        // Within the same second a later millisecond changes nothing.
        const QDateTime instant = QDateTime::fromMSecsSinceEpoch(seconds * 1000 + 999, Qt::UTC);
        const CodeTick tick = CodeTick::make(account, instant);
        QCOMPARE(tick.secondsRemaining, remaining);
        QCOMPARE(tick.isExpiring, expiring);
        // The tick's code must equal TOTP::code for the same account fields and instant.
        QCOMPARE(tick.code, TOTP::code(account.secret, instant, account.algorithm, account.digits, period));
    }

    void tickCodeFollowsTheAccount()
    {
        OTPAccount sha256 = account(30);
        sha256.secret = sha256Seed;
        sha256.algorithm = OTPAlgorithm::sha256;
        sha256.digits = 8;
        // At 59 s with a 30 second period, 29 seconds have passed, leaving 1, so the tick is
        // expiring; its code is the 8-digit SHA-256 vector for 59 s.
        const CodeTick tick = CodeTick::make(sha256, at(59));
        QCOMPARE(tick, (CodeTick{QStringLiteral("46119246"), 1, true}));
        // isExpiring takes part in equality, so ticks differing only in that flag compare unequal.
        QVERIFY(tick != (CodeTick{QStringLiteral("46119246"), 1, false}));
    }

    void tickerAgreesWithFreshTicksAndFollowsEdits()
    {
        OTPAccount account;
        account.id = QUuid::createUuid();
        account.secret = QByteArray("12345678901234567890");
        OTPAccount other = account;
        other.id = QUuid::createUuid();
        // A 7 second period and a different algorithm make this account's period boundaries and
        // codes differ from the first account's.
        other.period = 7;
        other.algorithm = OTPAlgorithm::sha256;

        CodeTicker ticker;
        const QDateTime start = QDateTime::fromSecsSinceEpoch(1111111080, Qt::UTC);
        // A minute and a half in steps that cross period boundaries of both accounts.
        for (int step = 0; step < 90; ++step) {
            // Each step adds one second plus 0, 250 or 500 ms, so instants fall at varied points
            // inside a second.
            const QDateTime instant = start.addMSecs(step * 1000 + (step % 3) * 250);
            QCOMPARE(ticker.tick(account, instant), CodeTick::make(account, instant));
            QCOMPARE(ticker.tick(other, instant), CodeTick::make(other, instant));
        }

        // An edited account gets its new code within the same period.
        const QDateTime instant = start.addSecs(5);
        // Changing the secret, digits or algorithm within the same period must change the ticker's
        // answer, so what it keeps between calls cannot depend on the id and time alone.
        QCOMPARE(ticker.tick(account, instant), CodeTick::make(account, instant));
        account.secret = QByteArray("another shared secret");
        QCOMPARE(ticker.tick(account, instant), CodeTick::make(account, instant));
        account.digits = 8;
        QCOMPARE(ticker.tick(account, instant), CodeTick::make(account, instant));
        account.algorithm = OTPAlgorithm::sha512;
        QCOMPARE(ticker.tick(account, instant), CodeTick::make(account, instant));

        ticker.clear();
        // The list overload returns one tick per account, in the same order as the accounts.
        QCOMPARE(ticker.tick(QList<OTPAccount>{account, other}, instant),
                 (QList<CodeTick>{CodeTick::make(account, instant), CodeTick::make(other, instant)}));
    }
};

VARNELO_TEST_MAIN(TestTOTP)
#include "tst_totp.moc"
