/*
 * Tests FakeClock, the clock that timing tests drive by hand. Each test builds its own clock at
 * m_start and sets repeating actions with startRepeating() and one-shot timers with makeOneShot()
 * and start(). It then moves time with advance(), advanceTo() or setNow() and compares what fired,
 * and when. The tests pin down the order of firing, what now() reads during an action, how ties
 * and past moments are handled, and what stopping a timer from inside an action does.
 */
#include "support/FakeClock.h"
#include "support/TestMain.h"

#include <QSignalSpy>

using namespace std::chrono_literals;

// The fake clock every timing test leans on: what fires, when, in which order, and
// what now() reads while it fires.
class TestFakeClock : public QObject
{
    Q_OBJECT

    const QDateTime m_start = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);

private Q_SLOTS:
    void firesOneShotsAndTicksInTimeOrderAtTheirMoment()
    {
        FakeClock clock(m_start);
        QStringList fired;
        const auto record = [&](const QString &name) {
            // Stamps each firing with now() as seconds past m_start, so a tick firing at 10s
            // records "tick@10".
            fired.append(name + QLatin1Char('@') + QString::number(m_start.secsTo(clock.now())));
        };
        auto tick = clock.startRepeating(10s, [&] { record(QStringLiteral("tick")); });
        auto late = clock.makeOneShot();
        auto early = clock.makeOneShot();
        connect(late.get(), &OneShotTimer::fired, this, [&] { record(QStringLiteral("late")); });
        connect(early.get(), &OneShotTimer::fired, this, [&] { record(QStringLiteral("early")); });
        late->start(m_start.addSecs(25));
        early->start(m_start.addSecs(5));

        // One 30s advance must still fire each due moment at its own time. Ticks come at 10, 20
        // and 30, and the one-shots come at 5 and 25 in between, which gives the list below.
        clock.advance(30s);

        QCOMPARE(fired, (QStringList{"early@5", "tick@10", "tick@20", "late@25", "tick@30"}));
        QCOMPARE(clock.now(), m_start.addSecs(30));
        QVERIFY(!early->isActive());
        QVERIFY(!late->isActive());
        // Only the repeating tick is left, since both one-shots have fired.
        QCOMPARE(clock.activeTimerCount(), 1);
    }

    void dueAtTheSameMomentFiresInTheOrderSet_data()
    {
        QTest::addColumn<bool>("oneShotSetFirst");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("one-shot set first") << true << QStringList{"one-shot", "tick"};
        QTest::newRow("tick set first") << false << QStringList{"tick", "one-shot"};
    }
    // Both timers come due at 10s, so only the order in which they were set decides which fires
    // first.
    void dueAtTheSameMomentFiresInTheOrderSet()
    {
        QFETCH(bool, oneShotSetFirst);
        FakeClock clock(m_start);
        QStringList fired;
        auto oneShot = clock.makeOneShot();
        connect(oneShot.get(), &OneShotTimer::fired, this, [&] { fired.append(QStringLiteral("one-shot")); });
        std::unique_ptr<ClockTimer> tick;
        const auto startTick = [&] { tick = clock.startRepeating(10s, [&] { fired.append(QStringLiteral("tick")); }); };
        if (!oneShotSetFirst)
            startTick();
        oneShot->start(m_start.addSecs(10));
        if (oneShotSetFirst)
            startTick();

        clock.advanceTo(m_start.addSecs(10));

        QTEST(fired, "expected");
    }

    void aPastMomentFiresOnALaterTurnOnlyForTheLastMomentSet()
    {
        FakeClock clock(m_start);
        auto past = clock.makeOneShot();
        auto moved = clock.makeOneShot();
        QSignalSpy pastFired(past.get(), &OneShotTimer::fired);
        QSignalSpy movedFired(moved.get(), &OneShotTimer::fired);
        past->start(m_start.addSecs(-60));
        // Starting `moved` again replaces its earlier moment in the past, so only `past` is left
        // overdue.
        moved->start(m_start.addSecs(-60));
        moved->start(m_start.addSecs(60));
        QCOMPARE(pastFired.size(), 0);
        // The overdue moment is reported but not yet fired, because start() does not fire it on
        // the spot.
        QCOMPARE(clock.nextMoment(), m_start.addSecs(-60));

        // wait() runs the event loop, and the overdue one-shot fires there without any advance.
        QVERIFY(pastFired.wait());
        QCOMPARE(pastFired.size(), 1);
        QCOMPARE(movedFired.size(), 0);
        QCOMPARE(clock.nextMoment(), m_start.addSecs(60));

        // Stopping at 59s leaves `moved` one second short of its moment at 60s.
        clock.advance(59s);
        QCOMPARE(movedFired.size(), 0);
        clock.advance(1s);
        QCOMPARE(movedFired.size(), 1);
        QCOMPARE(clock.activeTimerCount(), 0);
        QCOMPARE(clock.nextMoment(), std::nullopt);
    }

    void setNowJumpsWithoutFiring()
    {
        FakeClock clock(m_start);
        int ticks = 0;
        auto tick = clock.startRepeating(1s, [&ticks] { ++ticks; });
        auto oneShot = clock.makeOneShot();
        QSignalSpy fired(oneShot.get(), &OneShotTimer::fired);
        oneShot->start(m_start.addSecs(5));

        // A jump of an hour runs no action, even though 3600 one-second ticks and the one-shot
        // fall inside it.
        clock.setNow(m_start.addSecs(3600));

        QCOMPARE(ticks, 0);
        QCOMPARE(fired.size(), 0);
        QVERIFY(oneShot->isActive());
        // The one-shot is overdue now and fires with the next move.
        clock.advance(0ms);
        // advance(0ms) moves no time but still fires what is overdue. The ticks are left out of
        // this check.
        QCOMPARE(fired.size(), 1);
    }

    void aTimerDestroyedOrStoppedInsideAnActionStopsForGood()
    {
        FakeClock clock(m_start);
        int selfStopping = 0;
        std::unique_ptr<ClockTimer> once;
        once = clock.startRepeating(1s, [&] {
            ++selfStopping;
            // The timer is destroyed from inside its own action, so no later tick in the 10s may
            // reach it.
            once.reset();
        });
        auto oneShot = clock.makeOneShot();
        QSignalSpy oneShotFired(oneShot.get(), &OneShotTimer::fired);
        oneShot->start(m_start.addSecs(3));
        // The stopper first fires at 2s, before the one-shot is due at 3s, so the one-shot never
        // fires.
        auto stopper = clock.startRepeating(2s, [&] { oneShot->stop(); });

        clock.advance(10s);

        QCOMPARE(selfStopping, 1);
        QCOMPARE(oneShotFired.size(), 0);
        // Only the stopper is still counted.
        QCOMPARE(clock.activeTimerCount(), 1);
    }
};

VARNELO_TEST_MAIN(TestFakeClock)
#include "tst_fakeclock.moc"
