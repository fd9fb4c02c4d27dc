/*
 * Tests LAUnlocker, which turns what an authentication context reports into an UnlockResult of
 * success, cancelled or failure with a message. Each LAUnlocker is built from a factory that makes
 * one context per attempt: either FakeAuthContext, whose evaluate result or thrown error is
 * scripted per data row, or PasswordAuthContext over FakePasswordPrompt and FakePasswordCheck, or
 * over the real PamPasswordCheck. init hands every test a fresh prompt and check, so counters and
 * settings never carry from one test to the next. runUnlock starts the unlock as a task and waits
 * for its value, and the fakes record what they were asked so a test can inspect it afterwards.
 */
#include "codes/views/LAUnlocker.h"
#include "codes/views/PasswordAuthContext.h"
#include "platform/Cancellation.h"
#include "platform/linux/PamPasswordCheck.h"
#include "support/PamPolicyFolder.h"
#include "support/TaskOutcome.h"
#include "support/TestMain.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QThread>
#include <QTimer>

#include <functional>
#include <stdexcept>

namespace {

const QString reasonText = QStringLiteral("Unlock your 2FA codes");

// What every context made by one factory shares, so a test can see across attempts.
struct ContextLog {
    // Raised in FakeAuthContext's constructor, so it counts contexts the factory produced, whether
    // or not they were evaluated; two unlocks give 2.
    int contextsMade = 0;
    // Raised only inside evaluate, so a context whose canEvaluate reports an error leaves this at
    // 0, as unavailablePolicyFailsWithoutPrompting expects.
    int evaluations = 0;
    QList<QString> reasons;
};

// A stand-in for the platform's context: canEvaluate answers `unavailable`, and
// evaluate waits one turn of the event loop and then runs `outcome`, which returns
// or throws.
class FakeAuthContext : public AuthContext
{
public:
    FakeAuthContext(std::shared_ptr<ContextLog> log, std::optional<AuthError> unavailable,
                    std::function<bool()> outcome)
        : m_log(std::move(log))
        , m_unavailable(std::move(unavailable))
        , m_outcome(std::move(outcome))
    {
        // Counted on construction rather than on evaluation, so a context made and then refused
        // still shows up here.
        ++m_log->contextsMade;
    }

    std::optional<AuthError> canEvaluate(AuthPolicy policy) override
    {
        // Q_ASSERT compiles out in release builds, so this holds the tests to the one policy only
        // where assertions are on.
        Q_ASSERT(policy == AuthPolicy::deviceOwnerAuthentication);
        return m_unavailable;
    }

    QCoro::Task<bool> evaluate(AuthPolicy policy, QString reason) override
    {
        Q_ASSERT(policy == AuthPolicy::deviceOwnerAuthentication);
        ++m_log->evaluations;
        m_log->reasons.append(reason);
        // A zero-length single-shot timer makes evaluate suspend once and resume from the event
        // loop, so the unlocker gets a genuinely asynchronous answer rather than one ready on the
        // first call. The timer lives in the coroutine frame until the await ends.
        QTimer turn;
        turn.setSingleShot(true);
        turn.start(0);
        auto timeout = qCoro(turn).waitForTimeout();
        co_await timeout;
        // m_outcome may throw; the exception leaves through the coroutine and reaches the unlocker
        // where it awaits the task.
        co_return m_outcome();
    }

private:
    std::shared_ptr<ContextLog> m_log;
    std::optional<AuthError> m_unavailable;
    std::function<bool()> m_outcome;
};

// Returns the configured answer unchanged; an empty optional stands for the user cancelling the
// prompt.
class FakePasswordPrompt : public OwnerPasswordPrompt
{
public:
    bool canPromptValue = true;
    std::optional<QByteArray> answer;
    int asked = 0;
    QString lastReason;

    bool canPrompt() const override { return canPromptValue; }

    QCoro::Task<std::optional<QByteArray>> askPassword(QString reason) override
    {
        ++asked;
        lastReason = reason;
        // Completes without suspending, so the unlocker's next step runs at once.
        co_return answer;
    }
};

class FakePasswordCheck : public OwnerPasswordCheck
{
public:
    std::optional<QString> unavailable;
    Result result{Outcome::accepted, {}};
    bool throws = false;

    int checks = 0;
    QByteArray checkedValue;  // a deep copy of what the check was given
    QByteArray checkedBuffer; // shares the given buffer, to see it wiped afterwards
    bool ranOnGuiThread = true;

    std::optional<QString> unavailableReason() const override { return unavailable; }

    Result check(const QByteArray &password) override
    {
        ++checks;
        // Built from constData and size, this copies the bytes into new storage, unlike the plain
        // assignment below, which shares the caller's storage.
        checkedValue = QByteArray(password.constData(), password.size());
        checkedBuffer = password;
        // The tests expect false here, meaning the unlocker ran the check on a thread other than
        // the application's.
        ranOnGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        // The throw comes after the bookkeeping above, so the "check threw" row can still assert
        // one check and a wiped buffer.
        if (throws)
            throw std::runtime_error("PAM went away");
        return result;
    }
};

// Waits up to 10000 ms; if the task has not finished or holds no value, a failure result comes
// back so the caller's QCOMPARE reports a mismatch instead of dereferencing an empty value.
UnlockResult runUnlock(Unlocker &unlocker, const QString &reason = reasonText)
{
    const auto outcome = startTask(unlocker.unlock(reason));
    // QTRY_VERIFY returns from the function it sits in on failure, and this function must return
    // an UnlockResult, so it runs inside a void lambda; the test failure is still recorded.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(outcome->finished, 10000); }();
    if (!outcome->finished || !outcome->value)
        return UnlockResult::failure(QStringLiteral("<the unlock did not finish with a value>"));
    return *outcome->value;
}

} // namespace

namespace QTest {
// Lets QCOMPARE print mismatched results as kind(message), for example failure(Too many attempts).
// QTest frees the returned string with delete[], which is why qstrdup allocates it.
template <> char *toString(const UnlockResult &result)
{
    const char *kind = result.kind() == UnlockResult::Kind::success     ? "success"
                       : result.kind() == UnlockResult::Kind::cancelled ? "cancelled"
                                                                        : "failure";
    return qstrdup(QStringLiteral("%1(%2)").arg(QLatin1String(kind), result.message()).toUtf8().constData());
}
} // namespace QTest

using Outcome = std::function<bool()>;
// Both metatype declarations are needed for QTest::addColumn and QFETCH to carry these types in
// data rows.
Q_DECLARE_METATYPE(Outcome)
Q_DECLARE_METATYPE(UnlockResult)

class TestUnlocker : public QObject
{
    Q_OBJECT

private:
    std::shared_ptr<FakePasswordCheck> m_check;
    std::shared_ptr<FakePasswordPrompt> m_prompt;

    // The shared pointers are captured by value, so every context the factory makes uses the very
    // fakes the test later inspects.
    [[nodiscard]] LAUnlocker passwordUnlocker()
    {
        return LAUnlocker(
            [check = m_check, prompt = m_prompt] { return std::make_unique<PasswordAuthContext>(check, prompt); });
    }

private Q_SLOTS:
    // QtTest runs init before each test function and before each of its data rows.
    void init()
    {
        m_check = std::make_shared<FakePasswordCheck>();
        m_prompt = std::make_shared<FakePasswordPrompt>();
        // A non-ASCII answer whose UTF-8 includes a four-byte sequence, compared byte for byte in
        // acceptedPasswordUnlocks.
        m_prompt->answer = QStringLiteral("pässwörd \U0001F511").toUtf8();
    }

    void evaluationOutcomesBecomeResults_data()
    {
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<UnlockResult>("expected");
        // The auto parameter keeps each error's own type, so AuthError, CancelledError,
        // std::runtime_error and UserError are each thrown as themselves; each call throws a fresh
        // copy of the captured error.
        auto throwing = [](auto error) { return Outcome([error]() -> bool { throw error; }); };
        using Code = AuthError::Code;

        // true becomes success and false becomes cancelled; every cancel code and CancelledError
        // also count as cancelled, while other errors become failures carrying their own message.
        QTest::newRow("authenticated") << Outcome([] { return true; }) << UnlockResult::success();
        QTest::newRow("ended without an answer") << Outcome([] { return false; }) << UnlockResult::cancelled();
        QTest::newRow("user cancel") << throwing(AuthError(Code::userCancel)) << UnlockResult::cancelled();
        QTest::newRow("system cancel") << throwing(AuthError(Code::systemCancel)) << UnlockResult::cancelled();
        QTest::newRow("app cancel") << throwing(AuthError(Code::appCancel)) << UnlockResult::cancelled();
        QTest::newRow("our own cancellation") << throwing(CancelledError()) << UnlockResult::cancelled();
        QTest::newRow("authentication failed")
            << throwing(AuthError(Code::authenticationFailed, QStringLiteral("Too many attempts")))
            << UnlockResult::failure(QStringLiteral("Too many attempts"));
        QTest::newRow("not interactive") << throwing(AuthError(Code::notInteractive))
                                         << UnlockResult::failure(
                                                QStringLiteral("Varnelo can't ask for your password right now"));
        QTest::newRow("an error of another kind") << throwing(std::runtime_error("The keyboard is gone"))
                                                  << UnlockResult::failure(QStringLiteral("The keyboard is gone"));
        QTest::newRow("a user error") << throwing(UserError(QStringLiteral("Locked by policy")))
                                      << UnlockResult::failure(QStringLiteral("Locked by policy"));
    }

    void evaluationOutcomesBecomeResults()
    {
        QFETCH(Outcome, outcome);
        QFETCH(UnlockResult, expected);
        const auto log = std::make_shared<ContextLog>();
        // log and outcome are captured by reference; this is sound because runUnlock waits for the
        // unlock to finish before the test function returns.
        LAUnlocker unlocker([&] { return std::make_unique<FakeAuthContext>(log, std::nullopt, outcome); });

        QCOMPARE(runUnlock(unlocker), expected);
        QCOMPARE(log->evaluations, 1);
        // The reason reaches evaluate unchanged, and it is evaluated exactly once.
        QCOMPARE(log->reasons, QList<QString>{reasonText});
    }

    void unavailablePolicyFailsWithoutPrompting()
    {
        const auto log = std::make_shared<ContextLog>();
        LAUnlocker unlocker([&] {
            return std::make_unique<FakeAuthContext>(
                log, AuthError(AuthError::Code::notInteractive, QStringLiteral("No screen to ask on")),
                [] { return true; });
        });
        // The message from canEvaluate becomes the failure text, and evaluate is never reached.
        QCOMPARE(runUnlock(unlocker), UnlockResult::failure(QStringLiteral("No screen to ask on")));
        QCOMPARE(log->evaluations, 0);
    }

    void everyAttemptUsesAFreshContext()
    {
        const auto log = std::make_shared<ContextLog>();
        LAUnlocker unlocker([&] { return std::make_unique<FakeAuthContext>(log, std::nullopt, [] { return true; }); });
        QCOMPARE(runUnlock(unlocker), UnlockResult::success());
        QCOMPARE(runUnlock(unlocker, QStringLiteral("Show the secret")), UnlockResult::success());
        QCOMPARE(log->contextsMade, 2);
        QCOMPARE(log->reasons, (QList<QString>{reasonText, QStringLiteral("Show the secret")}));
    }

    void aFactoryWithoutContextFails()
    {
        // A factory returning a null context still yields a failure; only the kind is checked
        // because the message is not fixed here.
        LAUnlocker unlocker([] { return std::unique_ptr<AuthContext>(); });
        QCOMPARE(runUnlock(unlocker).kind(), UnlockResult::Kind::failure);
    }

    // The platform context: password prompt and password check.

    void acceptedPasswordUnlocks()
    {
        LAUnlocker unlocker = passwordUnlocker();
        QCOMPARE(runUnlock(unlocker), UnlockResult::success());
        QCOMPARE(m_prompt->lastReason, reasonText);
        QCOMPARE(m_check->checks, 1);
        QCOMPARE(m_check->checkedValue, QStringLiteral("pässwörd \U0001F511").toUtf8());
        // Ran off the GUI thread, so a slow check cannot block the window.
        QVERIFY2(!m_check->ranOnGuiThread, "the password check blocked the GUI thread");
        // The buffer the check was handed has been overwritten since.
        QVERIFY(!m_check->checkedBuffer.contains("p\xc3\xa4ss"));
        QCOMPARE(m_check->checkedBuffer.count('\0'), m_check->checkedBuffer.size());
    }

    void aPasswordInReadOnlyBytesIsLetGoNotWritten()
    {
        // A prompt may hand over bytes it does not own; wiping must not write to them.
        m_prompt->answer = QByteArray::fromRawData("password", 8);
        LAUnlocker unlocker = passwordUnlocker();
        QCOMPARE(runUnlock(unlocker), UnlockResult::success());
        QCOMPARE(m_check->checkedValue, QByteArray("password"));
    }

    void anEmptyPasswordNeverUnlocks()
    {
        // The real password check under a policy that would let anything through: the
        // password left empty in the dialog still fails the unlock, and the same policy
        // lets a typed one in.
        const PamPolicyFolder policy(PamPolicyFolder::permitEverything);
        QVERIFY(policy.isValid());
        auto check = std::make_shared<PamPasswordCheck>(policy.service(), QString(), policy.folder());
        LAUnlocker unlocker(
            [check, prompt = m_prompt] { return std::make_unique<PasswordAuthContext>(check, prompt); });

        m_prompt->answer = QByteArray();
        // Even under a policy that accepts everything, an empty answer is reported as a wrong
        // password, while a typed one passes; asked reaching 2 shows that each attempt prompts
        // again.
        QCOMPARE(runUnlock(unlocker), UnlockResult::failure(QStringLiteral("That password isn't right")));
        m_prompt->answer = QByteArray("typed");
        QCOMPARE(runUnlock(unlocker), UnlockResult::success());
        QCOMPARE(m_prompt->asked, 2);
    }

    void cancelledPromptIsNoFailure()
    {
        // An empty answer means cancelled, and the check is never called.
        m_prompt->answer.reset();
        LAUnlocker unlocker = passwordUnlocker();
        QCOMPARE(runUnlock(unlocker), UnlockResult::cancelled());
        QCOMPARE(m_check->checks, 0);
    }

    void anythingButAnAcceptedCheckFails_data()
    {
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("systemMessage");
        QTest::addColumn<bool>("throws");
        QTest::addColumn<QString>("expected");
        // The outcomes travel through the data columns as ints and are cast back to
        // OwnerPasswordCheck::Outcome below.
        const int rejected = int(OwnerPasswordCheck::Outcome::rejected);
        const int unavailable = int(OwnerPasswordCheck::Outcome::unavailable);
        QTest::newRow("wrong password") << rejected << QString() << false << "That password isn't right";
        QTest::newRow("check unavailable, with the system's words")
            << unavailable << "Module is unknown" << false << "Module is unknown";
        QTest::newRow("check unavailable, no words")
            << unavailable << QString() << false << "Your password couldn't be checked";
        // The result says accepted, but the throw takes precedence, so the unlock still fails with
        // the generic message.
        QTest::newRow("check threw") << int(OwnerPasswordCheck::Outcome::accepted) << QString() << true
                                     << "Your password couldn't be checked";
    }

    void anythingButAnAcceptedCheckFails()
    {
        QFETCH(int, outcome);
        QFETCH(QString, systemMessage);
        QFETCH(bool, throws);
        QFETCH(QString, expected);
        m_check->result = {OwnerPasswordCheck::Outcome(outcome), systemMessage};
        m_check->throws = throws;
        LAUnlocker unlocker = passwordUnlocker();
        QCOMPARE(runUnlock(unlocker), UnlockResult::failure(expected));
        QCOMPARE(m_check->checks, 1);
        // The buffer is wiped on every failing path as well, including when the check throws.
        QCOMPARE(m_check->checkedBuffer.count('\0'), m_check->checkedBuffer.size());
    }

    void unusablePlatformFailsBeforeAsking_data()
    {
        QTest::addColumn<bool>("canPrompt");
        QTest::addColumn<QString>("unavailable");
        QTest::addColumn<QString>("expected");
        // A prompt that cannot show gives a fixed message, while an unavailable check passes on
        // its own reason text.
        QTest::newRow("no window can be shown")
            << false << QString() << "Varnelo can't ask for your password right now";
        QTest::newRow("no user account") << true << "Your user account couldn't be found"
                                         << "Your user account couldn't be found";
    }

    void unusablePlatformFailsBeforeAsking()
    {
        QFETCH(bool, canPrompt);
        QFETCH(QString, unavailable);
        QFETCH(QString, expected);
        m_prompt->canPromptValue = canPrompt;
        // An empty string in the row means the check reports no reason, so it counts as available.
        if (!unavailable.isEmpty())
            m_check->unavailable = unavailable;
        LAUnlocker unlocker = passwordUnlocker();
        QCOMPARE(runUnlock(unlocker), UnlockResult::failure(expected));
        // Both refusals are found before anything is asked, so neither fake records a call.
        QCOMPARE(m_prompt->asked, 0);
        QCOMPARE(m_check->checks, 0);
    }
};

VARNELO_TEST_MAIN(TestUnlocker)
#include "tst_unlocker.moc"
