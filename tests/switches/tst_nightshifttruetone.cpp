/*
 * Tests the Night Light and True Tone switches against fake controls that share a plain state
 * struct with the test through a shared_ptr. Each test fills a display struct, hands the switch a
 * fake that reads and writes that same struct, then drives readIsOn and setOn through finishTask
 * and checks the result value or the SwitchError. Changing a struct field after construction
 * therefore takes effect on the switch's next call. The counters and request lists record how
 * often and in what order the switch consults the control, which is how caching and retry rules
 * are checked.
 */
#include "core/SwitchError.h"
#include "support/TaskOutcome.h"
#include "support/TestMain.h"
#include "switches/NightShiftSwitch.h"
#include "switches/TrueToneSwitch.h"

namespace {

// The display's blue-light facility as a test sets it; counts the support tests.
struct NightShiftDisplay {
    bool supported = true;
    // An empty optional models a status that can't be read; the "status unreadable" row expects it
    // to read as off rather than fail.
    std::optional<bool> status = false;
    // When false, setEnabled records the request but leaves status unchanged and reports failure.
    bool applies = true;
    // Bumped on each isSupported call, which lets a test count how often the switch asks.
    int supportTests = 0;
    // Each value passed to setEnabled, in call order, whether or not it was applied.
    QList<bool> requested;
};

class FakeNightShiftControl : public NightShiftControl
{
public:
    explicit FakeNightShiftControl(std::shared_ptr<NightShiftDisplay> display)
        : m_display(std::move(display))
    {}
    [[nodiscard]] bool isSupported() const override
    {
        // The const method can still bump the counter because only the shared_ptr is const, not
        // the struct it points to.
        ++m_display->supportTests;
        return m_display->supported;
    }
    // Hands back status as stored, including an empty optional.
    QCoro::Task<std::optional<bool>> readEnabled() override { co_return m_display->status; }
    QCoro::Task<bool> setEnabled(bool enabled) override
    {
        m_display->requested.append(enabled);
        if (m_display->applies)
            m_display->status = enabled;
        co_return m_display->applies;
    }

private:
    std::shared_ptr<NightShiftDisplay> m_display;
};

struct TrueToneDisplay {
    // Decides whether createClient succeeds.
    bool clientPossible = true;
    bool supported = true;
    bool available = true;
    bool enabled = false;
    // Counts only successful createClient calls, while creationAttempts counts every call;
    // together they show whether a made client is reused.
    int clientsCreated = 0;
    int creationAttempts = 0;
    QList<bool> requested;
};

class FakeTrueToneControl : public TrueToneControl
{
public:
    explicit FakeTrueToneControl(std::shared_ptr<TrueToneDisplay> display)
        : m_display(std::move(display))
    {}
    bool createClient() override
    {
        ++m_display->creationAttempts;
        if (m_display->clientPossible)
            ++m_display->clientsCreated;
        return m_display->clientPossible;
    }
    [[nodiscard]] bool isSupported() const override { return m_display->supported; }
    [[nodiscard]] bool isAvailableNow() const override { return m_display->available; }
    [[nodiscard]] bool isEnabled() const override { return m_display->enabled; }
    // Unlike the Night Light fake, every request is applied.
    void setEnabled(bool enabled) override
    {
        m_display->requested.append(enabled);
        m_display->enabled = enabled;
    }

private:
    std::shared_ptr<TrueToneDisplay> m_display;
};

} // namespace

class TestNightShiftTrueTone : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nightShiftAnswers()
    {
        auto display = std::make_shared<NightShiftDisplay>();
        NightShiftSwitch toggle(std::make_unique<FakeNightShiftControl>(display));
        QCOMPARE(toggle.id(), SwitchID::nightShift);
        QCOMPARE(toggle.kind(), SwitchKind::toggle);
        QCOMPARE(toggle.subtitle(), std::nullopt);
        QVERIFY(toggle.isAvailable());
        // The earlier passing check doesn't pin availability: with support withdrawn, isAvailable
        // is expected to report false.
        display->supported = false;
        QVERIFY(!toggle.isAvailable());
    }

    // Qt Test runs nightShiftReadsTheStatus once per row added here, fetching the columns by name.
    void nightShiftReadsTheStatus_data()
    {
        QTest::addColumn<bool>("supported");
        QTest::addColumn<std::optional<bool>>("status");
        QTest::addColumn<bool>("expected");
        QTest::newRow("enabled") << true << std::optional<bool>(true) << true;
        QTest::newRow("disabled") << true << std::optional<bool>(false) << false;
        QTest::newRow("status unreadable") << true << std::optional<bool>() << false;
        // Support is checked before the status: a status of true still reads as off.
        QTest::newRow("unsupported") << false << std::optional<bool>(true) << false;
    }
    void nightShiftReadsTheStatus()
    {
        QFETCH(bool, supported);
        QFETCH(std::optional<bool>, status);
        auto display = std::make_shared<NightShiftDisplay>();
        display->supported = supported;
        display->status = status;
        NightShiftSwitch toggle(std::make_unique<FakeNightShiftControl>(display));
        // Dereferencing value means every row expects a readable result, never an error.
        QTEST(*finishTask(toggle.readIsOn())->value, "expected");
    }

    void nightShiftChangesAndReadsBack()
    {
        auto display = std::make_shared<NightShiftDisplay>();
        NightShiftSwitch toggle(std::make_unique<FakeNightShiftControl>(display));
        QVERIFY2(finishTask(toggle.setOn(true))->value, "turning on failed");
        QCOMPARE(*finishTask(toggle.readIsOn())->value, true);
        QVERIFY2(finishTask(toggle.setOn(false))->value, "turning off failed");
        QCOMPARE(*finishTask(toggle.readIsOn())->value, false);
        // Both writes reached the control, in order.
        QCOMPARE(display->requested, (QList<bool>{true, false}));
    }

    // The support test runs on every use until it passes once, then never again.
    void nightShiftSupportTestStopsOncePassed()
    {
        auto display = std::make_shared<NightShiftDisplay>();
        display->supported = false;
        NightShiftSwitch toggle(std::make_unique<FakeNightShiftControl>(display));
        // Two reads while unsupported give two support tests, so a failed check isn't cached.
        finishTask(toggle.readIsOn());
        finishTask(toggle.readIsOn());
        QCOMPARE(display->supportTests, 2);
        display->supported = true;
        // With support restored the check passes on the third test and the read returns the stored
        // false.
        QCOMPARE(*finishTask(toggle.readIsOn())->value, false);
        QCOMPARE(display->supportTests, 3);
        display->status = true;
        finishTask(toggle.readIsOn());
        QVERIFY2(finishTask(toggle.setOn(false))->value, "turning off failed");
        // Still 3 after a further read and a write: once passed, the check is skipped.
        QCOMPARE(display->supportTests, 3);
    }

    void nightShiftFailures_data()
    {
        QTest::addColumn<bool>("supported");
        QTest::addColumn<bool>("applies");
        QTest::addColumn<QString>("message");
        QTest::addColumn<std::optional<QString>>("recovery");
        // Unsupported carries no recovery hint, while a write the display didn't apply suggests
        // one.
        QTest::newRow("unsupported") << false << true << "Night Light isn't available on this computer."
                                     << std::optional<QString>();
        QTest::newRow("not applied") << true << false << "Couldn't change Night Light."
                                     << std::optional<QString>(
                                            QStringLiteral("Try toggling it in the display settings."));
    }
    void nightShiftFailures()
    {
        QFETCH(bool, supported);
        QFETCH(bool, applies);
        auto display = std::make_shared<NightShiftDisplay>();
        display->supported = supported;
        display->applies = applies;
        NightShiftSwitch toggle(std::make_unique<FakeNightShiftControl>(display));
        // Both rows ask to turn on, starting from a status of false.
        const auto write = finishTask(toggle.setOn(true));
        const auto error = write->errorAs<SwitchError>();
        QVERIFY2(error, write->errorText().constData());
        QCOMPARE(error->switchID(), SwitchID::nightShift);
        QTEST(error->message(), "message");
        QTEST(error->recovery(), "recovery");
        // In the unsupported row applies is true, so an unchanged status shows setEnabled was
        // never reached; in the other row the fake declined to apply.
        QCOMPARE(display->status, false);
    }

    void trueToneAnswers()
    {
        auto display = std::make_shared<TrueToneDisplay>();
        TrueToneSwitch toggle(std::make_unique<FakeTrueToneControl>(display));
        QCOMPARE(toggle.id(), SwitchID::trueTone);
        QCOMPARE(toggle.kind(), SwitchKind::toggle);
        QCOMPARE(toggle.subtitle(), std::nullopt);
    }

    void trueToneAvailability_data()
    {
        QTest::addColumn<bool>("clientPossible");
        QTest::addColumn<bool>("supported");
        QTest::addColumn<bool>("available");
        QTest::addColumn<bool>("expected");
        QTest::newRow("usable") << true << true << true << true;
        // Without a client the switch is unavailable even though the display reports support and
        // availability.
        QTest::newRow("no client") << false << true << true << false;
        QTest::newRow("unsupported display") << true << false << true << false;
        QTest::newRow("supported, not usable now") << true << true << false << false;
    }
    void trueToneAvailability()
    {
        QFETCH(bool, clientPossible);
        QFETCH(bool, supported);
        QFETCH(bool, available);
        auto display = std::make_shared<TrueToneDisplay>();
        display->clientPossible = clientPossible;
        display->supported = supported;
        display->available = available;
        TrueToneSwitch toggle(std::make_unique<FakeTrueToneControl>(display));
        QTEST(toggle.isAvailable(), "expected");
    }

    void trueToneWithoutClientReadsOffAndRefuses()
    {
        auto display = std::make_shared<TrueToneDisplay>();
        display->clientPossible = false;
        // The display claims to be on, yet without a client the switch must read off.
        display->enabled = true;
        TrueToneSwitch toggle(std::make_unique<FakeTrueToneControl>(display));
        QCOMPARE(*finishTask(toggle.readIsOn())->value, false);
        const auto write = finishTask(toggle.setOn(false));
        const auto error = write->errorAs<SwitchError>();
        QVERIFY2(error, write->errorText().constData());
        QCOMPARE(error->message(), QStringLiteral("True Tone isn't available on this computer."));
        QCOMPARE(error->recovery(), QStringLiteral("True Tone requires a True Tone display."));
        // The refused write never reached the control.
        QVERIFY(display->requested.isEmpty());
    }

    // Available at launch, then no longer usable: a change asks again and refuses.
    void trueToneAsksAgainBeforeEachChange()
    {
        auto display = std::make_shared<TrueToneDisplay>();
        TrueToneSwitch toggle(std::make_unique<FakeTrueToneControl>(display));
        QVERIFY(toggle.isAvailable());
        QVERIFY2(finishTask(toggle.setOn(true))->value, "turning on failed");
        QCOMPARE(*finishTask(toggle.readIsOn())->value, true);

        // Availability is withdrawn after a successful change, so the next setOn must check again
        // rather than trust the earlier isAvailable.
        display->available = false;
        const auto write = finishTask(toggle.setOn(false));
        const auto error = write->errorAs<SwitchError>();
        QVERIFY2(error, write->errorText().constData());
        QCOMPARE(error->switchID(), SwitchID::trueTone);
        QCOMPARE(error->message(), QStringLiteral("True Tone isn't available on this computer."));
        // Only the first request was passed on, and the display keeps its on state.
        QCOMPARE(display->requested, QList<bool>{true});
        QCOMPARE(display->enabled, true);
    }

    // The client is made once and kept; a failed attempt is tried again next time.
    void trueToneClientIsMadeOnce()
    {
        auto display = std::make_shared<TrueToneDisplay>();
        display->clientPossible = false;
        TrueToneSwitch toggle(std::make_unique<FakeTrueToneControl>(display));
        // First attempt fails here; the read makes a second, so a failed creation is retried.
        QVERIFY(!toggle.isAvailable());
        finishTask(toggle.readIsOn());
        QCOMPARE(display->creationAttempts, 2);
        display->clientPossible = true;
        // Third attempt succeeds; the following read and write reuse that client, leaving attempts
        // at 3 and created clients at 1.
        QVERIFY(toggle.isAvailable());
        finishTask(toggle.readIsOn());
        finishTask(toggle.setOn(true));
        QCOMPARE(display->creationAttempts, 3);
        QCOMPARE(display->clientsCreated, 1);
    }
};

VARNELO_TEST_MAIN(TestNightShiftTrueTone)
#include "tst_nightshifttruetone.moc"
