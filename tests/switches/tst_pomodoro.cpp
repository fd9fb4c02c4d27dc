/*
 * Tests a focus countdown controller and the toggle that drives it, using a fake clock, in-memory
 * notifications and preferences. Each test gets fresh fakes from init and builds the controller
 * through makeController, so the constructor can see an end date a test has already put into
 * preferences. The controller keeps its end as seconds since 1970 under endDateKey and ticks once
 * a second while running. It reports each change on the shared change hub, and at the end it posts
 * one completion notification once permission has been answered. A spy on the hub counts those
 * change reports in each test.
 */
#include "core/ChangeNotifications.h"
#include "platform/Preferences.h"
#include "platform/memory/InMemoryLocalNotifications.h"
#include "support/FakeClock.h"
#include "support/TaskOutcome.h"
#include "support/TestMain.h"
#include "switches/PomodoroSwitch.h"
#include "switches/PomodoroTimerController.h"

#include <QSignalSpy>

using namespace std::chrono_literals;

class TestPomodoro : public QObject
{
    Q_OBJECT

private:
    using Notification = InMemoryLocalNotifications::Notification;

    // Replaces any earlier controller and hands it the current fakes. Call it after seeding
    // preferences when a test needs the constructor to see a stored end, as resumesAfterRelaunch
    // does.
    PomodoroTimerController &makeController()
    {
        m_controller =
            std::make_unique<PomodoroTimerController>(*m_preferences, *m_notifications, *m_clock, m_changeHub);
        return *m_controller;
    }

    // Empty when no end is stored. Tests compare it with secondsSince1970 of the expected end.
    [[nodiscard]] std::optional<double> storedEnd() const
    {
        return m_preferences->doubleValue(PomodoroTimerController::endDateKey);
    }

    // Converts milliseconds since the epoch to fractional seconds, the form the end is stored in:
    // 1,500,250 ms gives 1500.25.
    [[nodiscard]] static double secondsSince1970(const QDateTime &moment)
    {
        return double(moment.toMSecsSinceEpoch()) / 1000.0;
    }

    // The single notification each completed period is expected to post. Tests compare whole post
    // histories against a one-element list holding it.
    [[nodiscard]] static Notification completionNotification()
    {
        return {QStringLiteral("pomodoro.complete"), QStringLiteral("Pomodoro complete"),
                QStringLiteral("Time for a break.")};
    }

    // Recreated by init for each test; the controller built from them lives in m_controller.
    std::unique_ptr<FakeClock> m_clock;
    std::unique_ptr<InMemoryLocalNotifications> m_notifications;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<PomodoroTimerController> m_controller;
    // Not recreated between tests. Only the spy on its pomodoroTimerDidChange signal is replaced,
    // so each test counts from zero.
    ChangeNotifications m_changeHub;
    std::unique_ptr<QSignalSpy> m_changes;

private Q_SLOTS:
    void init()
    {
        m_clock = std::make_unique<FakeClock>();
        m_notifications = std::make_unique<InMemoryLocalNotifications>();
        m_preferences = std::make_unique<Preferences>();
        m_changes = std::make_unique<QSignalSpy>(&m_changeHub, &ChangeNotifications::pomodoroTimerDidChange);
    }

    void cleanup()
    {
        // The controller is destroyed before the fakes it was built from.
        m_controller.reset();
        m_changes.reset();
        m_notifications.reset();
        m_preferences.reset();
        m_clock.reset();
    }

    // Rows give the milliseconds handed to start, the expected whole seconds and the subtitle.
    // Seconds round up: 1,445,001 ms is 1445.001 s, shown as 1446 and 24:06. Minutes do not roll
    // into hours, so 3725 s reads 62:05. A zero or negative length leaves nothing to count and
    // shows the idle text.
    void remainingAndSubtitle_data()
    {
        QTest::addColumn<qint64>("leftMs");
        QTest::addColumn<int>("remaining");
        QTest::addColumn<QString>("subtitle");

        QTest::newRow("full period") << qint64(1'500'000) << 1500 << QStringLiteral("25:00 remaining");
        QTest::newRow("24 min 5 s") << qint64(1'445'000) << 1445 << QStringLiteral("24:05 remaining");
        QTest::newRow("a fraction rounds up") << qint64(1'445'001) << 1446 << QStringLiteral("24:06 remaining");
        QTest::newRow("0.2 s left") << qint64(200) << 1 << QStringLiteral("00:01 remaining");
        QTest::newRow("exactly 1 s") << qint64(1000) << 1 << QStringLiteral("00:01 remaining");
        QTest::newRow("over an hour") << qint64(3'725'000) << 3725 << QStringLiteral("62:05 remaining");
        QTest::newRow("nothing left") << qint64(0) << 0 << QStringLiteral("25 min focus");
        QTest::newRow("past the end") << qint64(-500) << 0 << QStringLiteral("25 min focus");
    }

    void remainingAndSubtitle()
    {
        QFETCH(qint64, leftMs);
        QFETCH(int, remaining);
        QFETCH(QString, subtitle);

        auto &controller = makeController();
        // Before any start the controller is idle: no seconds left and the idle subtitle.
        QCOMPARE(controller.remainingSeconds(), 0);
        QCOMPARE(controller.subtitle(), QStringLiteral("25 min focus"));

        // The period length is passed explicitly, so the expected values follow from leftMs alone.
        controller.start(std::chrono::milliseconds(leftMs));
        QCOMPARE(controller.remainingSeconds(), remaining);
        QCOMPARE(controller.subtitle(), subtitle);
    }

    void startCountsDownWithTheClock()
    {
        auto &controller = makeController();
        QSignalSpy subtitleChanges(&controller, &PomodoroTimerController::subtitleChanged);
        // Read before start so the stored end can be checked as exactly 1500 s after this moment.
        const QDateTime startedAt = m_clock->now();

        // With no argument, start uses the default 25-minute period.
        controller.start();
        QCOMPARE(storedEnd(), secondsSince1970(startedAt.addSecs(1500)));
        QCOMPARE(controller.subtitle(), QStringLiteral("25:00 remaining"));
        QCOMPARE(m_changes->count(), 1);

        // The checks right after need no waiting, so the one-second tick has already run by the
        // time advance returns.
        m_clock->advance(1s);
        QCOMPARE(controller.subtitle(), QStringLiteral("24:59 remaining"));
        QCOMPARE(controller.now(), startedAt.addSecs(1));
        m_clock->advance(60s);
        // 1500 minus 61 elapsed seconds leaves 1439, which is 23 min 59 s.
        QCOMPARE(controller.remainingSeconds(), 1439);
        QCOMPARE(controller.subtitle(), QStringLiteral("23:59 remaining"));
        // One change notification for the start and one per tick.
        QCOMPARE(m_changes->count(), 1 + 61);
        // subtitleChanged fires in step with the hub: 62 times.
        QCOMPARE(subtitleChanges.count(), 62);
    }

    void completionNotifiesOnceWithItsTexts()
    {
        auto &controller = makeController();
        controller.start();
        // One second short of the default 1500 s period: nothing is posted yet and 00:01 is shown.
        m_clock->advance(1499s);
        QVERIFY(m_notifications->postHistory().isEmpty());
        QCOMPARE(controller.subtitle(), QStringLiteral("00:01 remaining"));

        // Reaching the end posts the notification, clears endDate, removes the stored key, stops
        // ticking and brings back the idle subtitle.
        m_clock->advance(1s);
        QCOMPARE(m_notifications->postHistory(), QList<Notification>{completionNotification()});
        QCOMPARE(controller.endDate(), std::nullopt);
        QCOMPARE(controller.subtitle(), QStringLiteral("25 min focus"));
        QVERIFY(!m_preferences->contains(PomodoroTimerController::endDateKey));
        QVERIFY(!controller.isTicking());
        // Counted here so the later advance can show that an ended timer reports no more changes.
        const int changesAtEnd = int(m_changes->count());

        // Ten more minutes add neither a second notification nor a change report.
        m_clock->advance(10min);
        QCOMPARE(m_notifications->postHistory().size(), 1);
        QCOMPARE(m_changes->count(), changesAtEnd);
    }

    void resumesAfterRelaunch()
    {
        // Seeded before the controller exists, as if left there by an earlier run.
        const QDateTime end = m_clock->now().addSecs(600);
        m_preferences->setDouble(PomodoroTimerController::endDateKey, secondsSince1970(end));

        auto &controller = makeController();
        QCOMPARE(controller.endDate(), end);
        QCOMPARE(controller.remainingSeconds(), 600);
        QCOMPARE(controller.subtitle(), QStringLiteral("10:00 remaining"));
        QVERIFY(controller.isTicking());
        // Resuming a stored end asks for notification permission once, as a start does.
        QCOMPARE(m_notifications->authorizationRequestCount(), 1);

        // 599 s plus 1 s reaches the stored end exactly.
        m_clock->advance(599s);
        QVERIFY(m_notifications->postHistory().isEmpty());
        m_clock->advance(1s);
        QCOMPARE(m_notifications->postHistory(), QList<Notification>{completionNotification()});
        QVERIFY(!controller.isTicking());
    }

    // An end ten minutes in the past and one exactly at launch both count as expired.
    void expiredEndAtLaunchIsDropped_data()
    {
        QTest::addColumn<qint64>("endOffsetMs");
        QTest::newRow("ten minutes ago") << qint64(-600'000);
        QTest::newRow("at the moment of launch") << qint64(0);
    }

    void expiredEndAtLaunchIsDropped()
    {
        QFETCH(qint64, endOffsetMs);
        m_preferences->setDouble(PomodoroTimerController::endDateKey,
                                 secondsSince1970(m_clock->now().addMSecs(endOffsetMs)));

        auto &controller = makeController();
        // The constructor drops an expired end without starting a timer, asking for permission,
        // posting or reporting a change, and this still holds after a further hour.
        QCOMPARE(controller.endDate(), std::nullopt);
        QVERIFY(!m_preferences->contains(PomodoroTimerController::endDateKey));
        QVERIFY(!controller.isTicking());
        QCOMPARE(m_clock->activeTimerCount(), 0);
        QCOMPARE(m_notifications->authorizationRequestCount(), 0);
        m_clock->advance(1h);
        QVERIFY(m_notifications->postHistory().isEmpty());
        QCOMPARE(m_changes->count(), 0);
    }

    // answerAfterStop holds the permission request until after stop. A stopAfterSeconds of 12
    // stops a 10 s period two seconds after its end, while the request is still unanswered.
    void stopNeverNotifies_data()
    {
        QTest::addColumn<bool>("answerAfterStop");
        QTest::addColumn<bool>("granted");
        QTest::addColumn<int>("stopAfterSeconds");
        QTest::newRow("permission given before the stop") << false << true << 4;
        QTest::newRow("permission given after the stop") << true << true << 4;
        QTest::newRow("permission refused after the stop") << true << false << 4;
        QTest::newRow("stopped after the end, permission given later") << true << true << 12;
    }

    void stopNeverNotifies()
    {
        QFETCH(bool, answerAfterStop);
        QFETCH(bool, granted);
        QFETCH(int, stopAfterSeconds);
        // The fake answers with granted. When held, it waits for answerHeldRequests.
        m_notifications->setAuthorizationGranted(granted);
        m_notifications->setAuthorizationHeld(answerAfterStop);

        auto &controller = makeController();
        controller.start(10s);
        m_clock->advance(std::chrono::seconds(stopAfterSeconds));
        // Stop clears the stored end and the subtitle at once, whether or not the period has
        // already run out.
        controller.stop();
        QCOMPARE(controller.subtitle(), QStringLiteral("25 min focus"));
        QVERIFY(!m_preferences->contains(PomodoroTimerController::endDateKey));
        if (answerAfterStop)
            m_notifications->answerHeldRequests();
        // The answer arrives through the event loop, hence the retrying compare. A late
        // notification could only appear after it.
        QTRY_COMPARE(m_notifications->answeredRequestCount(), 1);

        // An hour later nothing is posted and no timer is left, so neither a late grant nor the
        // passed end revives the stopped period.
        m_clock->advance(1h);
        QVERIFY(m_notifications->postHistory().isEmpty());
        QCOMPARE(m_clock->activeTimerCount(), 0);
    }

    void restartReplacesThePendingNotification()
    {
        // Both starts' permission requests stay pending until they are answered together below.
        m_notifications->setAuthorizationHeld(true);
        auto &controller = makeController();
        controller.start(5s);
        controller.start(20s);
        // The second start replaces the first timer rather than adding one.
        QCOMPARE(m_clock->activeTimerCount(), 1);
        m_notifications->answerHeldRequests();
        QTRY_COMPARE(m_notifications->answeredRequestCount(), 2);

        // Nineteen seconds passes the first period's 5 s end without a post, so only the 20 s
        // period notifies.
        m_clock->advance(19s);
        QVERIFY(m_notifications->postHistory().isEmpty());
        m_clock->advance(1s);
        QCOMPARE(m_notifications->postHistory(), QList<Notification>{completionNotification()});
    }

    void permissionAnsweredAfterTheEndStillNotifies()
    {
        m_notifications->setAuthorizationHeld(true);
        auto &controller = makeController();
        controller.start(2s);
        m_clock->advance(2s);
        // The period has ended and cleared its end date, but the notification waits for the
        // permission answer.
        QCOMPARE(controller.endDate(), std::nullopt);
        QVERIFY(m_notifications->postHistory().isEmpty());

        // Granting after the end posts the completion notification. In stopNeverNotifies, by
        // contrast, a stop before the answer means nothing is posted.
        m_notifications->answerHeldRequests();
        QTRY_COMPARE(m_notifications->answeredRequestCount(), 1);
        QCOMPARE(m_notifications->postHistory(), QList<Notification>{completionNotification()});
    }

    // The answer to an earlier start's request arrives last and grants: the newer
    // period was refused, so its end shows nothing.
    void anOlderAnswerDoesNotOverrideANewerRefusal()
    {
        m_notifications->setAuthorizationHeld(true);
        auto &controller = makeController();
        controller.start(5s);
        controller.start(20s);
        // Each start sends its own request, and the fake numbers them 1 and 2 in order.
        QCOMPARE(m_notifications->authorizationRequestCount(), 2);
        // Only the answer to the current period's request counts, whatever order the answers
        // arrive in.
        m_notifications->answerHeldRequest(2, false);
        QTRY_COMPARE(m_notifications->answeredRequestCount(), 1);
        m_notifications->answerHeldRequest(1, true);
        QTRY_COMPARE(m_notifications->answeredRequestCount(), 2);

        m_clock->advance(20s);
        QCOMPARE(controller.endDate(), std::nullopt);
        QVERIFY(m_notifications->postHistory().isEmpty());
    }

    // Refusal only suppresses the post: the timer still reaches its end, clears it and stops.
    void refusedPermissionStillCompletes()
    {
        m_notifications->setAuthorizationGranted(false);
        auto &controller = makeController();
        controller.start();
        m_clock->advance(1500s);
        QCOMPARE(controller.endDate(), std::nullopt);
        QVERIFY(!controller.isTicking());
        QVERIFY(m_notifications->postHistory().isEmpty());
    }

    void ticksOnlyWhileRunning()
    {
        auto &controller = makeController();
        QVERIFY(!controller.isTicking());
        // Idle time produces no change reports.
        m_clock->advance(5s);
        QCOMPARE(m_changes->count(), 0);

        controller.start();
        // Starting again while running keeps a single timer.
        QCOMPARE(m_clock->activeTimerCount(), 1);
        controller.start();
        QCOMPARE(m_clock->activeTimerCount(), 1);
        m_clock->advance(3s);
        // Two starts and three ticks give five change reports.
        QCOMPARE(m_changes->count(), 2 + 3);

        controller.stop();
        QCOMPARE(m_clock->activeTimerCount(), 0);
        // Stop adds one report and removes the timer; the following minute adds none.
        QCOMPARE(m_changes->count(), 2 + 3 + 1);
        m_clock->advance(1min);
        QCOMPARE(m_changes->count(), 2 + 3 + 1);
    }

    void stopWhileIdleClearsAndNotifies()
    {
        auto &controller = makeController();
        // The key is written after construction, so only stop can remove it.
        m_preferences->setDouble(PomodoroTimerController::endDateKey, 0);
        controller.stop();
        QVERIFY(!m_preferences->contains(PomodoroTimerController::endDateKey));
        // Stop reports a change even when no countdown was running.
        QCOMPARE(m_changes->count(), 1);
    }

    void switchDrivesTheTimer()
    {
        auto &controller = makeController();
        // The switch wraps the controller and exposes its subtitle, on state and countdown through
        // the switch interface.
        PomodoroSwitch toggle(controller);
        QCOMPARE(toggle.id(), SwitchID::pomodoro);
        QCOMPARE(toggle.kind(), SwitchKind::toggle);
        QVERIFY(toggle.isAvailable());
        QCOMPARE(toggle.subtitle(), QStringLiteral("25 min focus"));
        QVERIFY(!toggle.isCountingDown());
        QSignalSpy subtitleChanges(&toggle, &SwitchToggle::subtitleChanged);
        QSignalSpy countdowns(&toggle, &SwitchToggle::countingDownChanged);

        // readIsOn and setOn are tasks. startTask runs each one, and the retrying check waits for
        // it to finish.
        auto idle = startTask(toggle.readIsOn());
        QTRY_VERIFY(idle->finished);
        QCOMPARE(idle->value, false);

        auto turnOn = startTask(toggle.setOn(true));
        QTRY_VERIFY(turnOn->finished);
        QVERIFY(!turnOn->error);
        QCOMPARE(toggle.subtitle(), QStringLiteral("25:00 remaining"));
        QCOMPARE(storedEnd(), secondsSince1970(m_clock->now().addSecs(1500)));
        m_clock->advance(1s);
        QCOMPARE(toggle.subtitle(), QStringLiteral("24:59 remaining"));
        // Two subtitle changes: one at the start and one for the tick.
        QCOMPARE(subtitleChanges.count(), 2);
        // The start is announced, the ticks are not.
        QVERIFY(toggle.isCountingDown());
        // countingDownChanged has fired for the start only; the tick did not add one.
        QCOMPARE(countdowns.count(), 1);
        auto running = startTask(toggle.readIsOn());
        QTRY_VERIFY(running->finished);
        QCOMPARE(running->value, true);

        auto turnOff = startTask(toggle.setOn(false));
        QTRY_VERIFY(turnOff->finished);
        QVERIFY(!turnOff->error);
        auto stopped = startTask(toggle.readIsOn());
        QTRY_VERIFY(stopped->finished);
        QCOMPARE(stopped->value, false);
        QVERIFY(!toggle.isCountingDown());
        // Turning off adds the second countdown change and restores the idle subtitle.
        QCOMPARE(countdowns.count(), 2);
        QCOMPARE(toggle.subtitle(), QStringLiteral("25 min focus"));
    }
};

VARNELO_TEST_MAIN(TestPomodoro)
#include "tst_pomodoro.moc"
