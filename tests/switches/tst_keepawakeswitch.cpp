/*
 * Tests the Keep Awake switch, which holds a screen-saver inhibitor over D-Bus, against a
 * FakeScreenSaverService registered on the test's private session bus, with a FakeClock the test
 * moves. Each test builds the switch from a FreedesktopSleepInhibitor, Preferences, the clock and
 * a shared ChangeNotifications. It drives the switch through setOn, setDuration, readIsOn or
 * restorePersistedState, then checks the service's inhibit and release records, the persisted
 * desired state, duration and expiry, the subtitle and the count of keepAwakeStateDidChange. A
 * timed period ends when the clock is advanced to its expiry, or on the next read if the expiry
 * passed while nothing ran. init registers a fresh service, clock, preferences and spy before each
 * test, and cleanup destroys them.
 */
#include "core/ChangeNotifications.h"
#include "core/SwitchError.h"
#include "core/SwitchStore.h"
#include "platform/Preferences.h"
#include "platform/linux/FreedesktopSleepInhibitor.h"
#include "support/FakeClock.h"
#include "support/FakeScreenSaverService.h"
#include "support/TaskOutcome.h"
#include "support/TestMain.h"
#include "switches/KeepAwakeSwitch.h"

#include <QScopeGuard>
#include <QSignalSpy>

namespace {

// Upper bound in milliseconds for awaited tasks and for waiting on the bus.
constexpr int hangLimitMs = 20000;
// Passed as both arguments of every Inhibit call, as onWithoutLimitHoldsOneInhibitor checks.
const QString holdName = QStringLiteral("Varnelo Keep Awake");

// 14:00 local time on an ordinary day, so that expiries read as familiar clock times.
QDateTime localTime(int hour, int minute = 0, int second = 0)
{
    // Built in local time, so "until 15:00" in a subtitle follows from the hour given here,
    // whatever the machine's time zone.
    return QDateTime(QDate(2026, 6, 15), QTime(hour, minute, second));
}

double epochSeconds(const QDateTime &moment)
{
    // Expiries are persisted as seconds since the epoch in a double. Milliseconds divided by 1000
    // gives whole seconds here, since every moment has no milliseconds.
    return double(moment.toMSecsSinceEpoch()) / 1000.0;
}

} // namespace

// Keep Awake over the real D-Bus inhibitor, against a fake screen-saver service on the
// test's private bus, with a wall clock the test moves.
class TestKeepAwakeSwitch : public QObject
{
    Q_OBJECT

private:
    // Fresh per test and registered on the bus in init. It records inhibit calls, held and
    // released cookies, and can refuse or delay replies.
    std::unique_ptr<FakeScreenSaverService> m_service;
    std::unique_ptr<FakeClock> m_clock;
    std::unique_ptr<Preferences> m_preferences;
    // Lives for the whole test case; each switch reports through it and m_notifications counts its
    // signal.
    ChangeNotifications m_changes;
    // Recreated in init, so every test counts notifications from zero.
    std::unique_ptr<QSignalSpy> m_notifications;

    // Each call builds a new inhibitor. The switch takes references to the preferences, clock and
    // notifications, so those must outlive it; they are reset only in cleanup, after the test's
    // switches are gone.
    std::unique_ptr<KeepAwakeSwitch> makeSwitch()
    {
        return std::make_unique<KeepAwakeSwitch>(std::make_unique<FreedesktopSleepInhibitor>(), *m_preferences,
                                                 *m_clock, m_changes);
    }

    // Starts the task and spins the event loop until it finishes or the limit passes; the lambda
    // lets the void-only QTRY macro run while the outcome is still returned.
    template <typename T> static std::shared_ptr<TaskOutcome<T>> finish(QCoro::Task<T> task)
    {
        auto outcome = startTask(std::move(task));
        [&] { QTRY_VERIFY_WITH_TIMEOUT(outcome->finished, hangLimitMs); }();
        return outcome;
    }

    // Waits until a release has crossed the bus.
    void waitForReleases(int count) { QTRY_COMPARE_WITH_TIMEOUT(m_service->releasedHolds.size(), count, hangLimitMs); }

private Q_SLOTS:
    void initTestCase()
    {
        // Fails the whole case at once without a session bus, since every test talks over it.
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "the test needs its private session bus");
        // British English gives the 24-hour "15:00" and the "1 hour" wording the subtitles are
        // compared with.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    }

    void init()
    {
        m_service = std::make_unique<FakeScreenSaverService>();
        // Registration fails the test if the service cannot take its name on the bus.
        QVERIFY(m_service->registerOnBus());
        // Every test starts at 14:00, so one hour ends at 15:00.
        m_clock = std::make_unique<FakeClock>(localTime(14));
        m_preferences = std::make_unique<Preferences>();
        m_notifications = std::make_unique<QSignalSpy>(&m_changes, &ChangeNotifications::keepAwakeStateDidChange);
    }

    void cleanup()
    {
        // The spy goes first, while m_changes is still intact, then the service leaves and the
        // preferences and clock are destroyed.
        m_notifications.reset();
        m_service.reset();
        m_preferences.reset();
        m_clock.reset();
    }

    void availableOnlyWhileTheServiceIsOnTheBus()
    {
        // Availability is read from the bus when asked: after the service leaves, a new switch
        // reports unavailable.
        QVERIFY(makeSwitch()->isAvailable());
        m_service->unregisterFromBus();
        QVERIFY(!makeSwitch()->isAvailable());
    }

    // The store's check at launch asks the bus without waiting on it.
    void theLaterCheckAsksTheBusToo()
    {
        auto keepAwake = makeSwitch();
        // The switch asks for its availability to be checked later. The asynchronous check follows
        // the service: true while registered, false once it leaves.
        QVERIFY(keepAwake->checksAvailabilityLater());
        QCOMPARE(finish(keepAwake->checkAvailability())->value, std::optional<bool>(true));
        m_service->unregisterFromBus();
        QCOMPARE(finish(keepAwake->checkAvailability())->value, std::optional<bool>(false));
    }

    void onWithoutLimitHoldsOneInhibitor()
    {
        auto keepAwake = makeSwitch();
        // A new switch with nothing persisted reads as off.
        QVERIFY(!finish(keepAwake->readIsOn())->value.value());

        const auto on = finish(keepAwake->setOn(true));
        QVERIFY2(on->value, on->errorText().constData());

        // One Inhibit call, with holdName as both application and reason.
        QCOMPARE(m_service->inhibitCalls, (QList<QPair<QString, QString>>{{holdName, holdName}}));
        QCOMPARE(m_service->heldHolds.size(), 1);
        // No limit persists the desired state and "indefinitely", with no expiry key and no timer.
        QCOMPARE(m_preferences->boolValue(KeepAwakeSwitch::desiredStateKey), std::optional<bool>(true));
        QCOMPARE(m_preferences->stringValue(KeepAwakeSwitch::durationKey), std::optional<QString>("indefinitely"));
        QVERIFY(!m_preferences->contains(KeepAwakeSwitch::expirationKey));
        QCOMPARE(m_clock->activeTimerCount(), 0);
        QCOMPARE(keepAwake->subtitle(), std::optional<QString>("Indefinitely"));
        // Turning on notifies exactly once.
        QCOMPARE(m_notifications->size(), 1);
        QVERIFY(finish(keepAwake->readIsOn())->value.value());
        // Reading does not take another hold.
        QCOMPARE(m_service->inhibitCalls.size(), 1);

        const auto off = finish(keepAwake->setOn(false));
        QVERIFY2(off->value, off->errorText().constData());
        // The release crosses the bus asynchronously, so the test waits for it before checking the
        // service.
        waitForReleases(1);
        QCOMPARE(m_service->heldHolds.size(), 0);
        QCOMPARE(m_preferences->boolValue(KeepAwakeSwitch::desiredStateKey), std::optional<bool>(false));
        // Turning off removes the duration key as well as writing false.
        QVERIFY(!m_preferences->contains(KeepAwakeSwitch::durationKey));
        QVERIFY(!finish(keepAwake->readIsOn())->value.value());
        QVERIFY(!keepAwake->subtitle());
        QCOMPARE(m_notifications->size(), 2);
    }

    void oneHourEndsByItselfAtItsExpiry()
    {
        auto keepAwake = makeSwitch();
        // setDuration turns the switch on and sets the limit in a single call.
        const auto on = finish(keepAwake->setDuration(KeepAwakeDuration::oneHour));
        QVERIFY2(on->value, on->errorText().constData());

        // Expiry = now + 1 hour: 14:00 + 1:00 = 15:00, stored as epoch seconds.
        QCOMPARE(m_preferences->doubleValue(KeepAwakeSwitch::expirationKey), epochSeconds(localTime(15)));
        QCOMPARE(m_preferences->stringValue(KeepAwakeSwitch::durationKey), std::optional<QString>("oneHour"));
        // Label, a middle dot, then the end time.
        QCOMPARE(keepAwake->subtitle(), std::optional<QString>(QStringLiteral("1 hour \u00B7 until 15:00")));
        // The expiry timer is due at 15:00.
        QCOMPARE(m_clock->nextMoment(), localTime(15));

        // One second early: the timer has not fired, the hold stays and no notification follows.
        m_clock->advanceTo(localTime(14, 59, 59));
        QCoreApplication::processEvents();
        QVERIFY(keepAwake->isActive());
        QCOMPARE(m_notifications->size(), 1);

        // Saves the held cookies so the release can be matched to this very hold.
        const QList<uint> held = m_service->heldHolds.values();
        // Reaching 15:00 fires the timer, which releases the hold, notifies and clears all three
        // keys, leaving desired false.
        m_clock->advanceTo(localTime(15));
        waitForReleases(1);
        QCOMPARE(m_service->releasedHolds, held);
        QVERIFY(!keepAwake->isActive());
        QCOMPARE(m_notifications->size(), 2);
        QCOMPARE(m_preferences->boolValue(KeepAwakeSwitch::desiredStateKey), std::optional<bool>(false));
        QVERIFY(!m_preferences->contains(KeepAwakeSwitch::durationKey));
        QVERIFY(!m_preferences->contains(KeepAwakeSwitch::expirationKey));
    }

    // The C locale's short time carries seconds; the tile still reads hours and minutes.
    void endTimeHasNoSecondsUnderTheCLocale()
    {
        // The guard restores the British locale even when a QCOMPARE fails and returns early.
        QLocale::setDefault(QLocale::c());
        const auto restore =
            qScopeGuard([] { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); });
        // 14:00:23 + 1 hour = 15:00:23, yet the subtitle shows 15:00, without seconds.
        m_clock->advanceTo(localTime(14, 0, 23));
        auto keepAwake = makeSwitch();
        QVERIFY(finish(keepAwake->setDuration(KeepAwakeDuration::oneHour))->value);
        QCOMPARE(keepAwake->subtitle(), std::optional<QString>(QStringLiteral("1 hour \u00B7 until 15:00")));
    }

    void aSecondDurationKeepsTheHoldAndMovesTheExpiry()
    {
        auto keepAwake = makeSwitch();
        // Twelve hours at 14:00, then one hour at 14:30. The new expiry is 14:30 + 1:00 = 15:30,
        // counted from the second choice and not from the first.
        QVERIFY(finish(keepAwake->setDuration(KeepAwakeDuration::twelveHours))->value);
        m_clock->advanceTo(localTime(14, 30));
        QVERIFY(finish(keepAwake->setDuration(KeepAwakeDuration::oneHour))->value);

        // Still one Inhibit call and one timer: the earlier timer is replaced rather than added
        // to.
        QCOMPARE(m_service->inhibitCalls.size(), 1);
        QCOMPARE(m_preferences->doubleValue(KeepAwakeSwitch::expirationKey), epochSeconds(localTime(15, 30)));
        QCOMPARE(m_clock->activeTimerCount(), 1);
        QCOMPARE(m_clock->nextMoment(), localTime(15, 30));
        // Each setDuration call notifies, even while the switch is already on.
        QCOMPARE(m_notifications->size(), 2);

        // Choosing no limit drops the expiry and its timer but keeps the same hold.
        QVERIFY(finish(keepAwake->setDuration(KeepAwakeDuration::indefinitely))->value);
        QVERIFY(!m_preferences->contains(KeepAwakeSwitch::expirationKey));
        QCOMPARE(m_clock->activeTimerCount(), 0);
        QCOMPARE(m_service->inhibitCalls.size(), 1);
        QVERIFY(m_service->releasedHolds.isEmpty());
    }

    void subtitleLabel_data()
    {
        // A persisted duration value of any type, and the label the subtitle must start with.
        QTest::addColumn<QVariant>("storedDuration");
        QTest::addColumn<QString>("label");

        // A known name gives its label. A missing, unknown or non-string value falls back to
        // "Active", still followed by the expiry.
        QTest::newRow("recognised") << QVariant(QStringLiteral("sixHours")) << "6 hours";
        QTest::newRow("missing") << QVariant() << "Active";
        QTest::newRow("unrecognised") << QVariant(QStringLiteral("fortnight")) << "Active";
        QTest::newRow("wrong type") << QVariant(3) << "Active";
    }
    void subtitleLabel()
    {
        QFETCH(QVariant, storedDuration);
        QFETCH(QString, label);
        m_preferences->setBool(KeepAwakeSwitch::desiredStateKey, true);
        m_preferences->setDouble(KeepAwakeSwitch::expirationKey, epochSeconds(localTime(17, 45)));
        // Strings are stored as strings and other valid values as integers; an invalid QVariant
        // leaves the key unset.
        if (storedDuration.typeId() == QMetaType::QString)
            m_preferences->setString(KeepAwakeSwitch::durationKey, storedDuration.toString());
        else if (storedDuration.isValid())
            m_preferences->setInteger(KeepAwakeSwitch::durationKey, storedDuration.toInt());

        auto keepAwake = makeSwitch();
        // Restoring takes the hold asynchronously, so the test polls isActive.
        keepAwake->restorePersistedState();
        QTRY_VERIFY_WITH_TIMEOUT(keepAwake->isActive(), hangLimitMs);
        // The persisted expiry, 17:45, is after the clock's 14:00, so the period resumes until
        // then.
        QCOMPARE(keepAwake->subtitle(), std::optional<QString>(label + QStringLiteral(" \u00B7 until 17:45")));
    }

    void relaunchRestoresAFutureExpiry()
    {
        // A three-hour period persisted to end at 16:00, two hours after the clock's 14:00.
        m_preferences->setBool(KeepAwakeSwitch::desiredStateKey, true);
        m_preferences->setString(KeepAwakeSwitch::durationKey, QStringLiteral("threeHours"));
        m_preferences->setDouble(KeepAwakeSwitch::expirationKey, epochSeconds(localTime(16)));

        auto keepAwake = makeSwitch();
        keepAwake->restorePersistedState();
        QTRY_VERIFY_WITH_TIMEOUT(keepAwake->isActive(), hangLimitMs);
        QCOMPARE(m_service->inhibitCalls.size(), 1);
        // The restored timer is due at the persisted expiry, not three hours from now.
        QCOMPARE(m_clock->nextMoment(), localTime(16));
        // Restoring a period takes the hold without notifying.
        QCOMPARE(m_notifications->size(), 0);

        // One second past the expiry: the timer fires, the hold is released and one notification
        // follows.
        m_clock->advanceTo(localTime(16, 0, 1));
        waitForReleases(1);
        QVERIFY(!keepAwake->isActive());
        QCOMPARE(m_notifications->size(), 1);
    }

    void relaunchAfterThePastExpiryTurnsOff()
    {
        m_preferences->setBool(KeepAwakeSwitch::desiredStateKey, true);
        m_preferences->setString(KeepAwakeSwitch::durationKey, QStringLiteral("oneHour"));
        // The expiry equals the clock's 14:00 exactly and counts as passed, so restoring turns the
        // switch off.
        m_preferences->setDouble(KeepAwakeSwitch::expirationKey, epochSeconds(localTime(14)));

        auto keepAwake = makeSwitch();
        keepAwake->restorePersistedState();
        // Turning off at restore notifies once and clears the keys without ever calling Inhibit.
        QCOMPARE(m_notifications->size(), 1);
        QCOMPARE(m_preferences->boolValue(KeepAwakeSwitch::desiredStateKey), std::optional<bool>(false));
        QVERIFY(!m_preferences->contains(KeepAwakeSwitch::durationKey));
        QVERIFY(!m_preferences->contains(KeepAwakeSwitch::expirationKey));
        QVERIFY(!finish(keepAwake->readIsOn())->value.value());
        QVERIFY(m_service->inhibitCalls.isEmpty());
    }

    void readingTheSubtitleAfterTheExpiryChangesNothing()
    {
        // The moment passed while nothing ran (the machine asleep, the timer not yet delivered).
        auto keepAwake = makeSwitch();
        QVERIFY(finish(keepAwake->setDuration(KeepAwakeDuration::oneHour))->value);
        // setNow moves the time without firing the due timer, as the isActive check below shows.
        m_clock->setNow(localTime(15, 20));
        QSignalSpy subtitles(keepAwake.get(), &SwitchToggle::subtitleChanged);
        QSignalSpy countdowns(keepAwake.get(), &SwitchToggle::countingDownChanged);
        QSignalSpy writes(m_preferences.get(), &Preferences::valueChanged);

        // The line reads as off, and reading it acts on nothing.
        QVERIFY(!keepAwake->subtitle());
        // A second read also acts on nothing.
        QVERIFY(!keepAwake->subtitle());
        QCoreApplication::processEvents();
        // The hold is still taken, although the subtitle already reads as off.
        QVERIFY(keepAwake->isActive());
        QCOMPARE(writes.count(), 0);
        QCOMPARE(subtitles.count(), 0);
        QCOMPARE(countdowns.count(), 0);
        // Only the notification from turning on.
        QCOMPARE(m_notifications->size(), 1);
        QVERIFY(m_service->releasedHolds.isEmpty());
        QCOMPARE(m_preferences->boolValue(KeepAwakeSwitch::desiredStateKey), std::optional<bool>(true));
    }

    void aPassedExpiryIsActedOnByTheNextRead()
    {
        auto keepAwake = makeSwitch();
        QVERIFY(finish(keepAwake->setDuration(KeepAwakeDuration::oneHour))->value);
        // A timed period counts down.
        QVERIFY(keepAwake->isCountingDown());
        m_clock->setNow(localTime(15, 20));
        QSignalSpy subtitles(keepAwake.get(), &SwitchToggle::subtitleChanged);
        QSignalSpy countdowns(keepAwake.get(), &SwitchToggle::countingDownChanged);

        // The read sees 15:20, past the 15:00 expiry, and ends the period: it returns false,
        // changes the subtitle and countdown once each, and releases the hold asynchronously.
        QVERIFY(!finish(keepAwake->readIsOn())->value.value());
        QVERIFY(!keepAwake->isActive());
        QVERIFY(!keepAwake->isCountingDown());
        QCOMPARE(subtitles.count(), 1);
        QCOMPARE(countdowns.count(), 1);
        waitForReleases(1);
        QCOMPARE(m_notifications->size(), 2);
        QVERIFY(!m_preferences->contains(KeepAwakeSwitch::expirationKey));
    }

    void theCountdownFollowsATimedPeriod()
    {
        auto keepAwake = makeSwitch();
        QSignalSpy countdowns(keepAwake.get(), &SwitchToggle::countingDownChanged);
        // No limit means no countdown and no signal.
        QVERIFY(finish(keepAwake->setDuration(KeepAwakeDuration::indefinitely))->value);
        QVERIFY(!keepAwake->isCountingDown());
        QCOMPARE(countdowns.count(), 0);

        // A timed period starts the countdown. Changing to another timed period keeps it running
        // without a second signal.
        QVERIFY(finish(keepAwake->setDuration(KeepAwakeDuration::threeHours))->value);
        QVERIFY(keepAwake->isCountingDown());
        QCOMPARE(countdowns.count(), 1);
        QVERIFY(finish(keepAwake->setDuration(KeepAwakeDuration::oneHour))->value);
        QCOMPARE(countdowns.count(), 1);

        // The expiry timer ends it.
        m_clock->advanceTo(localTime(15));
        // Uses QTRY's default timeout while the timer's consequences reach the switch.
        QTRY_VERIFY(!keepAwake->isCountingDown());
        QCOMPARE(countdowns.count(), 2);
    }

    void offWhileOffStillResetsAndNotifies()
    {
        // A duration left over while the switch is off.
        m_preferences->setString(KeepAwakeSwitch::durationKey, QStringLiteral("oneHour"));
        auto keepAwake = makeSwitch();
        // Off while already off still writes false, removes the leftover duration and notifies
        // once, with nothing to release.
        const auto off = finish(keepAwake->setOn(false));
        QVERIFY2(off->value, off->errorText().constData());
        QCOMPARE(m_preferences->boolValue(KeepAwakeSwitch::desiredStateKey), std::optional<bool>(false));
        QVERIFY(!m_preferences->contains(KeepAwakeSwitch::durationKey));
        QCOMPARE(m_notifications->size(), 1);
        QVERIFY(m_service->releasedHolds.isEmpty());
    }

    void aRefusedHoldIsAnErrorAndStoresNothing()
    {
        // The service now rejects Inhibit calls.
        m_service->refuseInhibit = true;
        auto keepAwake = makeSwitch();
        const auto on = finish(keepAwake->setDuration(KeepAwakeDuration::threeHours));
        // A SwitchError names the switch that failed.
        const auto error = on->errorAs<SwitchError>();
        QVERIFY2(error, on->errorText().constData());
        QCOMPARE(error->switchID(), SwitchID::keepAwake);
        // In the desktop's words, with no D-Bus names.
        QCOMPARE(error->message(), QStringLiteral("Couldn't keep the display awake. The screen-saver service refused: "
                                                  "Inhibiting is not allowed."));
        // No recovery text is offered for a refusal.
        QVERIFY(!error->recovery());
        // A failed turn-on persists nothing, sends no notification and leaves the switch inactive.
        QVERIFY(!m_preferences->contains(KeepAwakeSwitch::desiredStateKey));
        QVERIFY(!m_preferences->contains(KeepAwakeSwitch::durationKey));
        QCOMPARE(m_notifications->size(), 0);
        QVERIFY(!keepAwake->isActive());
    }

    // A service that went away is named, not reported as a D-Bus error.
    void aMissingServiceIsNamed()
    {
        auto keepAwake = makeSwitch();
        // The service leaves after the switch is built, so the failure happens at the Inhibit
        // call.
        m_service->unregisterFromBus();
        const auto on = finish(keepAwake->setOn(true));
        const auto error = on->errorAs<SwitchError>();
        QVERIFY2(error, on->errorText().constData());
        QCOMPARE(error->message(),
                 QStringLiteral("Couldn't keep the display awake. No screen-saver service is running."));
    }

    void aHoldRefusedAtLaunchIsRetriedByLaterReads()
    {
        // Desired on with no limit is persisted, and the service will refuse the hold.
        m_preferences->setBool(KeepAwakeSwitch::desiredStateKey, true);
        m_preferences->setString(KeepAwakeSwitch::durationKey, QStringLiteral("indefinitely"));
        m_service->refuseInhibit = true;

        auto keepAwake = makeSwitch();
        keepAwake->restorePersistedState();
        // Restoring makes one attempt, which is refused.
        QTRY_COMPARE_WITH_TIMEOUT(m_service->inhibitCalls.size(), 1, hangLimitMs);
        // While the desired state is on and no hold is taken, each read tries Inhibit again and
        // reports off; the desired state stays true.
        QVERIFY(!finish(keepAwake->readIsOn())->value.value());
        QCOMPARE(m_service->inhibitCalls.size(), 2);
        QCOMPARE(m_preferences->boolValue(KeepAwakeSwitch::desiredStateKey), std::optional<bool>(true));

        m_service->refuseInhibit = false;
        // Once the service accepts, the next read takes the hold and reports on.
        QVERIFY(finish(keepAwake->readIsOn())->value.value());
        QCOMPARE(m_service->heldHolds.size(), 1);
    }

    void aHoldThatArrivesAfterTurningOffIsGivenBack()
    {
        // The service delays its Inhibit replies until answerHeldInhibits.
        m_service->holdInhibitReplies = true;
        auto keepAwake = makeSwitch();
        const auto on = startTask(keepAwake->setOn(true));
        QTRY_COMPARE_WITH_TIMEOUT(m_service->inhibitCalls.size(), 1, hangLimitMs);
        // A second caller while the first hold is being taken shares it.
        const auto read = startTask(keepAwake->readIsOn());

        // Turning off does not wait for the pending Inhibit reply.
        QVERIFY(finish(keepAwake->setOn(false))->value);
        // The late hold arrives after the switch was turned off and is released.
        m_service->answerHeldInhibits();
        QTRY_VERIFY_WITH_TIMEOUT(on->finished && read->finished, hangLimitMs);
        // The first setOn still reports success.
        QVERIFY2(on->value, on->errorText().constData());

        waitForReleases(1);
        QCOMPARE(m_service->heldHolds.size(), 0);
        // The read shared the pending hold, so Inhibit was called only once.
        QCOMPARE(m_service->inhibitCalls.size(), 1);
        QVERIFY(!keepAwake->isActive());
        QCOMPARE(m_preferences->boolValue(KeepAwakeSwitch::desiredStateKey), std::optional<bool>(false));
        QVERIFY(!m_preferences->contains(KeepAwakeSwitch::durationKey));
    }

    void goingAwayEndsACallerWaitingForTheHold()
    {
        // Inhibit replies are delayed again.
        m_service->holdInhibitReplies = true;
        auto keepAwake = makeSwitch();
        const auto on = startTask(keepAwake->setOn(true));
        QTRY_COMPARE_WITH_TIMEOUT(m_service->inhibitCalls.size(), 1, hangLimitMs);
        // Waits for the hold the first one is taking.
        const auto again = startTask(keepAwake->setDuration(KeepAwakeDuration::oneHour));

        // Destroying the switch while both tasks wait: the second one finishes successfully, while
        // the first stays pending until the service replies.
        keepAwake.reset();
        QTRY_VERIFY_WITH_TIMEOUT(again->finished, hangLimitMs);
        QVERIFY2(again->value, again->errorText().constData());
        QVERIFY(!on->finished);
        // Once the reply arrives, the first task finishes too.
        m_service->answerHeldInhibits();
        QTRY_VERIFY_WITH_TIMEOUT(on->finished, hangLimitMs);
    }

    void theStoreChoosesADurationThroughTheSwitch()
    {
        // The store takes ownership of the switch.
        std::vector<std::unique_ptr<SwitchToggle>> switches;
        switches.push_back(makeSwitch());
        // The store's own preferences, kept apart from m_preferences, which belong to the switch.
        Preferences storeDefaults;
        SwitchStore store(std::move(switches), storeDefaults);
        // Registered once the service has answered.
        QTRY_VERIFY(store.registered(SwitchID::keepAwake));

        // Six hours from 14:00 gives an expiry of 20:00.
        const auto chosen = finish(store.setDuration(SwitchID::keepAwake, KeepAwakeDuration::sixHours));
        QVERIFY2(chosen->value, chosen->errorText().constData());
        // A successful choice leaves no error in the store, and the store reads the switch as on.
        QVERIFY(!store.lastError());
        QCOMPARE(store.states().at(SwitchID::keepAwake), true);
        QCOMPARE(m_preferences->stringValue(KeepAwakeSwitch::durationKey), std::optional<QString>("sixHours"));
        QCOMPARE(m_preferences->doubleValue(KeepAwakeSwitch::expirationKey), epochSeconds(localTime(20)));
        // One hold, taken through the store.
        QCOMPARE(m_service->heldHolds.size(), 1);
    }
};

VARNELO_TEST_MAIN(TestKeepAwakeSwitch)
#include "tst_keepawakeswitch.moc"
