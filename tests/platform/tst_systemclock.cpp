/*
 * Tests SystemClock's UTC time, its one-shot timers set for an absolute moment, and its repeating
 * timers. Each test builds its own clock and lets the event loop run through QSignalSpy::wait or
 * QTRY_VERIFY, because the tests expect firing on a later loop turn and never inside start.
 */
#include "platform/SystemClock.h"
#include "support/TestMain.h"

#include <QSignalSpy>

using namespace std::chrono_literals;

// The system clock's one-shots are set for a moment, not an interval.
class TestSystemClock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aPastMomentFiresOnALaterTurn()
    {
        SystemClock clock;
        auto timer = clock.makeOneShot();
        QSignalSpy fired(timer.get(), &OneShotTimer::fired);
        // A moment an hour past must not fire inside start: the spy is still empty on the next
        // line. Only wait lets the loop deliver the single firing, after which the timer reports
        // inactive.
        timer->start(clock.now().addSecs(-3600));
        QVERIFY(timer->isActive());
        QCOMPARE(fired.size(), 0);
        QVERIFY(fired.wait());
        QCOMPARE(fired.size(), 1);
        QVERIFY(!timer->isActive());
    }

    void aStoppedOrMovedTimerFiresOnlyForItsLastMoment()
    {
        SystemClock clock;
        auto stopped = clock.makeOneShot();
        auto moved = clock.makeOneShot();
        QSignalSpy stoppedFired(stopped.get(), &OneShotTimer::fired);
        QSignalSpy movedFired(moved.get(), &OneShotTimer::fired);

        const QDateTime now = clock.now();
        stopped->start(now.addMSecs(20));
        stopped->stop();
        QVERIFY(!stopped->isActive());
        moved->start(now.addSecs(3600));
        // The second start replaces the hour-away moment with one 60 ms away. The later check that
        // now has reached now+60 ms shows the wait ended on that moment.
        moved->start(now.addMSecs(60));

        QVERIFY(movedFired.wait());
        QVERIFY(clock.now() >= now.addMSecs(60));
        QCOMPARE(movedFired.size(), 1);
        QCOMPARE(stoppedFired.size(), 0);
    }

    void nowIsTheWallClockInUtc()
    {
        SystemClock clock;
        const QDateTime before = QDateTime::currentDateTimeUtc();
        const QDateTime now = clock.now();
        QCOMPARE(now.timeSpec(), Qt::UTC);
        QVERIFY(before <= now);
        QVERIFY(now <= QDateTime::currentDateTimeUtc());
    }

    void repeatsUntilDestroyed()
    {
        SystemClock clock;
        int ticks = 0;
        auto timer = clock.startRepeating(5ms, [&ticks] { ++ticks; });
        QTRY_VERIFY(ticks >= 3);
        // Resetting the handle destroys the timer. A second timer then ticks five times, which
        // gives the first many chances to tick again, so an unchanged count shows it stopped.
        timer.reset();
        const int stoppedAt = ticks;
        int witness = 0;
        auto witnessTimer = clock.startRepeating(5ms, [&witness] { ++witness; });
        QTRY_VERIFY(witness >= 5);
        QCOMPARE(ticks, stoppedAt);
    }
};

VARNELO_TEST_MAIN(TestSystemClock)
#include "tst_systemclock.moc"
