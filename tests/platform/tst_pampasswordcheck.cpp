/*
 * Tests PamPasswordCheck, which checks a password against a PAM service and reports accepted,
 * rejected or unavailable. Policies written by PamPolicyFolder into a folder of their own run the
 * full PAM sequence with pam_permit, pam_deny or a missing module. The static outcomeOf is tested
 * as a mapping of raw PAM status codes, and the real system service is used only with a user that
 * does not exist. Empty passwords and those with a NUL byte must be rejected even under a policy
 * that permits everything.
 */
#include "platform/linux/PamPasswordCheck.h"
#include "support/PamPolicyFolder.h"
#include "support/TestMain.h"

#include <security/pam_appl.h>

// Registers the enum so QTest data columns and QFETCH can hold it.
Q_DECLARE_METATYPE(OwnerPasswordCheck::Outcome)

// Against the system's policy only failures can be tested: a real password cannot be,
// and failed attempts against a real account could count towards its lock-out. An
// account that does not exist is safe to try. Policies of the test's own, in a
// configuration folder of its own, drive the whole sequence of PAM steps.
class TestPamPasswordCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void policyDecides_data()
    {
        QTest::addColumn<QByteArray>("policy");
        QTest::addColumn<OwnerPasswordCheck::Outcome>("expected");
        QTest::newRow("both steps permit")
            << QByteArrayLiteral("auth required pam_permit.so\naccount required pam_permit.so\n")
            << OwnerPasswordCheck::Outcome::accepted;
        QTest::newRow("authenticated, account denied")
            << QByteArrayLiteral("auth required pam_permit.so\naccount required pam_deny.so\n")
            << OwnerPasswordCheck::Outcome::rejected;
        QTest::newRow("authentication denied")
            << QByteArrayLiteral("auth required pam_deny.so\naccount required pam_permit.so\n")
            << OwnerPasswordCheck::Outcome::rejected;
        // PAM refuses a step with no modules at all, rather than skipping it.
        QTest::newRow("no account step configured")
            << QByteArrayLiteral("auth required pam_permit.so\n") << OwnerPasswordCheck::Outcome::rejected;
        // A missing module is a configuration fault, so the result is unavailable and carries a
        // system message.
        QTest::newRow("a module that does not exist")
            << QByteArrayLiteral("auth required pam_varnelo_missing.so\naccount required pam_permit.so\n")
            << OwnerPasswordCheck::Outcome::unavailable;
    }

    void policyDecides()
    {
        QFETCH(QByteArray, policy);
        QFETCH(OwnerPasswordCheck::Outcome, expected);
        const PamPolicyFolder folder(policy);
        QVERIFY(folder.isValid());

        // The third argument points PAM at the folder's configuration instead of the system one.
        PamPasswordCheck check(folder.service(), {}, folder.folder());
        const auto result = check.check(QByteArrayLiteral("any password"));
        QCOMPARE(result.outcome, expected);
        // systemMessage is filled only for unavailable outcomes; accepted and rejected leave it
        // empty.
        QCOMPARE(result.systemMessage.isEmpty(), expected != OwnerPasswordCheck::Outcome::unavailable);
    }

    void onlySuccessAccepts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<OwnerPasswordCheck::Outcome>("expected");
        using O = OwnerPasswordCheck::Outcome;
        // Only PAM_SUCCESS accepts. Statuses about the user, password or account reject, and all
        // others are unavailable.
        QTest::newRow("success") << int(PAM_SUCCESS) << O::accepted;
        QTest::newRow("wrong password") << int(PAM_AUTH_ERR) << O::rejected;
        QTest::newRow("user unknown") << int(PAM_USER_UNKNOWN) << O::rejected;
        QTest::newRow("too many tries") << int(PAM_MAXTRIES) << O::rejected;
        QTest::newRow("credentials insufficient") << int(PAM_CRED_INSUFFICIENT) << O::rejected;
        QTest::newRow("permission denied") << int(PAM_PERM_DENIED) << O::rejected;
        QTest::newRow("account expired") << int(PAM_ACCT_EXPIRED) << O::rejected;
        QTest::newRow("new password required") << int(PAM_NEW_AUTHTOK_REQD) << O::rejected;
        QTest::newRow("password expired") << int(PAM_AUTHTOK_EXPIRED) << O::rejected;
        QTest::newRow("authentication info unavailable") << int(PAM_AUTHINFO_UNAVAIL) << O::unavailable;
        QTest::newRow("system error") << int(PAM_SYSTEM_ERR) << O::unavailable;
        QTest::newRow("buffer error") << int(PAM_BUF_ERR) << O::unavailable;
        QTest::newRow("conversation error") << int(PAM_CONV_ERR) << O::unavailable;
        QTest::newRow("module unknown") << int(PAM_MODULE_UNKNOWN) << O::unavailable;
        QTest::newRow("open error") << int(PAM_OPEN_ERR) << O::unavailable;
        QTest::newRow("abort") << int(PAM_ABORT) << O::unavailable;
        QTest::newRow("ignore") << int(PAM_IGNORE) << O::unavailable;
        QTest::newRow("incomplete") << int(PAM_INCOMPLETE) << O::unavailable;
        QTest::newRow("try again") << int(PAM_TRY_AGAIN) << O::unavailable;
        // Values outside PAM's list, such as 9999 and -1, fall to unavailable rather than
        // rejected.
        QTest::newRow("a status PAM may add later") << 9999 << O::unavailable;
        QTest::newRow("negative") << -1 << O::unavailable;
    }

    void onlySuccessAccepts()
    {
        QFETCH(int, status);
        QFETCH(OwnerPasswordCheck::Outcome, expected);
        QCOMPARE(PamPasswordCheck::outcomeOf(status), expected);
    }

    void unknownUserIsRejected_data()
    {
        QTest::addColumn<QString>("service");
        // The real service and one with no configuration file must both reject a nonexistent user
        // rather than report unavailable.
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
        // The NUL in first place would make a C string empty, even though the array holds five
        // bytes.
        QCOMPARE(check.check(QByteArray("\0tail", 5)).outcome, OwnerPasswordCheck::Outcome::rejected);
    }

    void theGuardHoldsWherePamWouldAccept_data()
    {
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<OwnerPasswordCheck::Outcome>("expected");
        QTest::newRow("a password") << QByteArray("a password") << OwnerPasswordCheck::Outcome::accepted;
        QTest::newRow("empty") << QByteArray() << OwnerPasswordCheck::Outcome::rejected;
        // left(0) gives a zero-length array that is not null, so both null and merely empty inputs
        // are covered.
        QTest::newRow("empty but allocated") << QByteArray("x").left(0) << OwnerPasswordCheck::Outcome::rejected;
        QTest::newRow("NUL first") << QByteArray("\0tail", 5) << OwnerPasswordCheck::Outcome::rejected;
        // A C string would cut head\0 down to head, which this policy would accept.
        QTest::newRow("NUL last") << QByteArray("head\0", 5) << OwnerPasswordCheck::Outcome::rejected;
    }

    void theGuardHoldsWherePamWouldAccept()
    {
        // A policy that lets anything through: only the check's own guard stands between
        // an empty password and an unlock.
        QFETCH(QByteArray, password);
        QFETCH(OwnerPasswordCheck::Outcome, expected);
        const PamPolicyFolder policy(PamPolicyFolder::permitEverything);
        QVERIFY(policy.isValid());

        PamPasswordCheck check(policy.service(), {}, policy.folder());
        QCOMPARE(check.check(password).outcome, expected);
    }

    void currentUserIsTheDefault()
    {
        PamPasswordCheck check;
        // The default constructor picks the current user and the varnelo service, and reports no
        // unavailable reason.
        QVERIFY(!check.user().isEmpty());
        QCOMPARE(check.unavailableReason(), std::nullopt);
        QCOMPARE(check.service(), QStringLiteral("varnelo"));
    }
};

VARNELO_TEST_MAIN(TestPamPasswordCheck)
#include "tst_pampasswordcheck.moc"
