#include "codes/backup/BackupCrypto.h"
#include "codes/backup/BackupEnvelope.h"
#include "codes/backup/BackupError.h"
#include "support/TaskOutcome.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>

namespace {

constexpr int testIterations = 1000;
const QString password = QStringLiteral("correct horse battery");

OTPAccount account(const QString &issuer, const QString &name)
{
    OTPAccount a;
    a.id = QUuid::createUuid();
    a.secret = QByteArrayLiteral("12345678901234567890");
    a.issuer = issuer;
    a.accountName = name;
    a.createdAt = QDateTime(QDate(2026, 3, 1), QTime(9, 30, 15), Qt::UTC);
    return a;
}

// Two accounts that between them set every optional field both ways.
QList<OTPAccount> sampleAccounts()
{
    OTPAccount plain = account(QStringLiteral("Acme"), QStringLiteral("alice@example.com"));
    OTPAccount dressed = account(QString(), QStringLiteral("bob"));
    dressed.secret = QByteArray("\x00\xff\x10 binary key", 15);
    dressed.nickname = QStringLiteral("Work \u2014 VPN");
    dressed.algorithm = OTPAlgorithm::sha512;
    dressed.digits = 8;
    dressed.period = 60;
    dressed.colorHex = QStringLiteral("A1B2C3");
    dressed.isPinned = true;
    dressed.website = QStringLiteral("vpn.example.org");
    return {dressed, plain};
}

std::optional<BackupError> backupErrorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const BackupError &error) {
        return error;
    }
    return std::nullopt;
}

} // namespace

class TestBackupCrypto : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void accountsRoundTripInFileOrder()
    {
        const QList<OTPAccount> accounts = sampleAccounts();
        const QByteArray file = BackupCrypto::seal(accounts, password, testIterations);
        QCOMPARE(BackupCrypto::open(file, password), accounts);
        // The secret never appears in the file in any readable form.
        QVERIFY(!file.contains(accounts.last().secret));
        QVERIFY(!file.contains(accounts.last().secret.toBase64()));
    }

    void emptyListRoundTrips()
    {
        const QByteArray file = BackupCrypto::seal({}, password, testIterations);
        QCOMPARE(BackupCrypto::open(file, password), QList<OTPAccount>());
    }

    void plaintextIsAnArrayWithIsoDates()
    {
        OTPAccount a = account(QStringLiteral("Acme"), QStringLiteral("alice"));
        a.createdAt = QDateTime(QDate(2026, 12, 14), QTime(5, 20, 6, 789), Qt::UTC);
        const QByteArray file = BackupCrypto::seal({a}, password, testIterations);

        const QByteArray plaintext = BackupEnvelope::open(file, password);
        const QJsonArray array = QJsonDocument::fromJson(plaintext).array();
        QCOMPARE(array.size(), 1);
        QCOMPARE(array.at(0).toObject().value(QLatin1String("createdAt")).toString(),
                 QStringLiteral("2026-12-14T05:20:06Z"));

        // The fraction of a second does not survive; everything else does.
        const QList<OTPAccount> reopened = BackupCrypto::open(file, password);
        QCOMPARE(reopened.size(), 1);
        QCOMPARE(reopened.first().createdAt, QDateTime(QDate(2026, 12, 14), QTime(5, 20, 6), Qt::UTC));
        a.createdAt = reopened.first().createdAt;
        QCOMPARE(reopened.first(), a);
    }

    void plaintextIsBuiltInOneBufferOfItsFinalSize_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("none") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("many") << 40;
    }

    void plaintextIsBuiltInOneBufferOfItsFinalSize()
    {
        // A buffer with room to spare grew while it was filled, leaving earlier,
        // unwiped copies of the secrets in freed memory.
        QFETCH(int, count);
        QList<OTPAccount> accounts;
        for (int i = 0; i < count; ++i)
            accounts.append(sampleAccounts().at(i % 2));
        QByteArray plaintext = BackupCrypto::encodeAccounts(accounts);
        QCOMPARE(plaintext.capacity(), plaintext.size());
        QCOMPARE(QJsonDocument::fromJson(plaintext).array().size(), count);
        BackupEnvelope::wipe(plaintext);
    }

    void errorsOfTheEnvelopeComeThrough()
    {
        const QByteArray file = BackupCrypto::seal(sampleAccounts(), password, testIterations);
        QCOMPARE(backupErrorOf([&] { (void)BackupCrypto::open(file, QStringLiteral("not the password")); }),
                 std::optional(BackupError::wrongPassword()));
        QCOMPARE(backupErrorOf([&] { (void)BackupCrypto::seal(sampleAccounts(), QStringLiteral("elevenchars")); }),
                 std::optional(BackupError::passwordTooShort()));
        QCOMPARE(backupErrorOf([&] { (void)BackupCrypto::seal(sampleAccounts(), password, 999); }),
                 std::optional(BackupError::corrupt()));
    }

    // Plaintexts that decrypt fine but do not hold a valid account list.
    void invalidContentSpoilsTheWholeFile_data()
    {
        QTest::addColumn<QByteArray>("plaintext");
        const QJsonObject valid =
            QJsonDocument::fromJson(
                account(QStringLiteral("Acme"), QStringLiteral("a")).encodeJson(OTPAccount::DateEncoding::iso8601))
                .object();
        auto arrayWith = [&](const std::function<void(QJsonObject &)> &edit) {
            QJsonObject broken = valid;
            edit(broken);
            return QJsonDocument(QJsonArray{valid, broken}).toJson(QJsonDocument::Compact);
        };
        QTest::newRow("7 digits") << arrayWith([](QJsonObject &o) { o.insert(QLatin1String("digits"), 7); });
        QTest::newRow("period 0") << arrayWith([](QJsonObject &o) { o.insert(QLatin1String("period"), 0); });
        QTest::newRow("period 301") << arrayWith([](QJsonObject &o) { o.insert(QLatin1String("period"), 301); });
        QTest::newRow("empty secret") << arrayWith([](QJsonObject &o) { o.insert(QLatin1String("secret"), ""); });
        QTest::newRow("no nickname") << arrayWith([](QJsonObject &o) { o.remove(QLatin1String("nickname")); });
        QTest::newRow("algorithm SHA1") << arrayWith(
            [](QJsonObject &o) { o.insert(QLatin1String("algorithm"), "SHA1"); });
        QTest::newRow("createdAt as a number")
            << arrayWith([](QJsonObject &o) { o.insert(QLatin1String("createdAt"), 7.5e8); });
        QTest::newRow("an element that is no object")
            << QJsonDocument(QJsonArray{valid, 42}).toJson(QJsonDocument::Compact);
        QTest::newRow("an object, not an array") << QJsonDocument(valid).toJson(QJsonDocument::Compact);
        QTest::newRow("not JSON") << QByteArrayLiteral("otpauth://totp/Acme?secret=JBSWY3DP");
    }

    void invalidContentSpoilsTheWholeFile()
    {
        QFETCH(QByteArray, plaintext);
        const QByteArray file = BackupEnvelope::seal(plaintext, password, testIterations);
        QCOMPARE(backupErrorOf([&] { (void)BackupCrypto::open(file, password); }),
                 std::optional(BackupError::corrupt()));
    }

    void backgroundVariantsReturnValuesAndErrors()
    {
        const QList<OTPAccount> accounts = sampleAccounts();
        // Enough key stretching that a worker thread cannot finish before the task first
        // suspends, even on a loaded machine; done on the calling thread, the work would
        // have finished before startTask returned.
        constexpr int slowIterations = 100'000;
        const auto sealed = startTask(BackupCrypto::sealInBackground(accounts, password, slowIterations));
        QVERIFY2(!sealed->finished, "sealing ran on the calling thread");
        QTRY_VERIFY_WITH_TIMEOUT(sealed->finished, 30000);
        QVERIFY2(!sealed->error, sealed->errorText().constData());

        const auto opened = startTask(BackupCrypto::openInBackground(*sealed->value, password));
        QVERIFY2(!opened->finished, "opening ran on the calling thread");
        QTRY_VERIFY_WITH_TIMEOUT(opened->finished, 30000);
        QVERIFY2(!opened->error, opened->errorText().constData());
        QCOMPARE(*opened->value, accounts);

        const auto refused = startTask(BackupCrypto::openInBackground(*sealed->value, QStringLiteral("wrong")));
        QTRY_VERIFY_WITH_TIMEOUT(refused->finished, 30000);
        QCOMPARE(refused->errorAs<BackupError>(), std::optional(BackupError::wrongPassword()));

        const auto tooShort = startTask(BackupCrypto::sealInBackground(accounts, QStringLiteral("short")));
        QTRY_VERIFY_WITH_TIMEOUT(tooShort->finished, 30000);
        QCOMPARE(tooShort->errorAs<BackupError>(), std::optional(BackupError::passwordTooShort()));
    }

    void sealingInTheBackgroundKeepsItsOwnKeys()
    {
        // The caller's keys are wiped (the codes store locks) after the work is queued
        // and before it starts: the work must seal the keys it was given, not zeros.
        // The semaphores are shared with the pool's tasks, and every path releases the
        // hold: a task woken by the release may run only after this function returned.
        // Semaphores on this frame would then be gone, and a task that read the reused
        // memory as "no tokens" would wait on it forever, so the thread pool, which
        // QCoreApplication joins at exit, would never finish.
        QThreadPool *pool = QThreadPool::globalInstance();
        const auto hold = std::make_shared<QSemaphore>();
        const auto held = std::make_shared<QSemaphore>();
        const int threads = pool->maxThreadCount();
        auto releaseHold = qScopeGuard([hold, threads] { hold->release(threads); });
        for (int i = 0; i < threads; ++i)
            pool->start([hold, held] {
                held->release();
                hold->acquire();
            });
        QVERIFY(held->tryAcquire(threads, 30000));

        const QList<OTPAccount> original = sampleAccounts();
        QList<OTPAccount> callers = sampleAccounts();
        for (qsizetype i = 0; i < callers.size(); ++i)
            callers[i].id = original.at(i).id;
        const auto sealed = startTask(BackupCrypto::sealInBackground(callers, password, testIterations));
        for (OTPAccount &account : callers)
            account.wipeSecret();
        releaseHold.dismiss();
        hold->release(threads);

        QTRY_VERIFY_WITH_TIMEOUT(sealed->finished, 30000);
        QVERIFY2(!sealed->error, sealed->errorText().constData());
        QCOMPARE(BackupCrypto::open(*sealed->value, password), original);
    }
};

VARNELO_TEST_MAIN(TestBackupCrypto)
#include "tst_backupcrypto.moc"
