/*
 * Tests the WallClock::system() timers. Start takes an absolute moment, and a moment already past
 * fires once on a later event-loop turn. After stop, or after a second start, only the last moment
 * set can fire.
 */
#include "support/TestMain.h"
#include "platform/WallClock.h"

#include <QSignalSpy>

// The system wall clock's timers: set for a moment, not an interval.
class TestWallClock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aPastMomentFiresOnALaterTurn()
    {
        auto timer = WallClock::system().makeTimer();
        QSignalSpy fired(timer.get(), &WallClockTimer::fired);
        timer->start(WallClock::system().now().addSecs(-3600));
        QVERIFY(timer->isActive());
        QCOMPARE(fired.size(), 0);
        QVERIFY(fired.wait());
        QCOMPARE(fired.size(), 1);
        QVERIFY(!timer->isActive());
    }

    void aStoppedOrMovedTimerFiresOnlyForItsLastMoment()
    {
        auto stopped = WallClock::system().makeTimer();
        auto moved = WallClock::system().makeTimer();
        QSignalSpy stoppedFired(stopped.get(), &WallClockTimer::fired);
        QSignalSpy movedFired(moved.get(), &WallClockTimer::fired);

        const QDateTime now = WallClock::system().now();
        stopped->start(now.addMSecs(20));
        stopped->stop();
        QVERIFY(!stopped->isActive());
        moved->start(now.addSecs(3600));
        // Moves the moment from an hour away to 60 ms away. Exactly one firing, after that moment,
        // shows the hour-away moment was dropped.
        moved->start(now.addMSecs(60));

        QVERIFY(movedFired.wait());
        QVERIFY(WallClock::system().now() >= now.addMSecs(60));
        QCOMPARE(movedFired.size(), 1);
        QCOMPARE(stoppedFired.size(), 0);
    }
};

VARNELO_TEST_MAIN(TestWallClock)
#include "tst_wallclock.moc"
