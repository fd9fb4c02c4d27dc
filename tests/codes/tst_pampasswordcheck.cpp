#include "platform/linux/PamPasswordCheck.h"
#include "support/TestMain.h"

// Only failures can be tested here: a real password cannot be, and failed attempts
// against a real account could count towards its lock-out. An account that does not
// exist is safe to try.
class TestPamPasswordCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void unknownUserIsRejected_data()
    {
        QTest::addColumn<QString>("service");
        QTest::newRow("varnelo service") << QString::fromLatin1(PamPasswordCheck::defaultService);
        QTest::newRow("a service with no configuration") << QStringLiteral("varnelo-test-unconfigured");
    }

    void unknownUserIsRejected()
    {
        QFETCH(QString, service);
        PamPasswordCheck check(service, QStringLiteral("varnelo-test-no-such-user"));
        const auto result = check.check(QByteArrayLiteral("a guess at a password"));
        QVERIFY(result.outcome != OwnerPasswordCheck::Outcome::accepted);
        QCOMPARE(result.outcome, OwnerPasswordCheck::Outcome::rejected);
    }

    void emptyOrNulPasswordsAreRejected()
    {
        // Never handed to PAM: an empty token, or one a C string would cut short.
        PamPasswordCheck check;
        QCOMPARE(check.check(QByteArray()).outcome, OwnerPasswordCheck::Outcome::rejected);
        QCOMPARE(check.check(QByteArray("\0tail", 5)).outcome, OwnerPasswordCheck::Outcome::rejected);
    }

    void currentUserIsTheDefault()
    {
        PamPasswordCheck check;
        QVERIFY(!check.user().isEmpty());
        QCOMPARE(check.unavailableReason(), std::nullopt);
        QCOMPARE(check.service(), QStringLiteral("varnelo"));
    }
};

VARNELO_TEST_MAIN(TestPamPasswordCheck)
#include "tst_pampasswordcheck.moc"
