#include "platform/BootTimeClock.h"
#include "support/TestMain.h"

#include <QElapsedTimer>

#include <time.h>

using namespace std::chrono_literals;

namespace {

qint64 bootTimeMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

} // namespace

// The boot-time timers, driven by the real event loop with short intervals.
class TestBootTimeClock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void repeatsAtItsInterval()
    {
        BootTimeClock clock;
        QList<qint64> ticks;
        const qint64 start = bootTimeMs();
        auto timer = clock.startRepeating(20ms, [&ticks] { ticks.append(bootTimeMs()); });
        QTRY_VERIFY(ticks.size() >= 3);
        timer.reset();
        QVERIFY(ticks.first() - start >= 20);
        QVERIFY(ticks.at(2) - start >= 60);
    }

    void stopsWhenDestroyedEvenFromItsOwnAction()
    {
        BootTimeClock clock;
        int selfStopping = 0;
        int destroyedFirst = 0;
        int witness = 0;
        std::unique_ptr<ClockTimer> once;
        once = clock.startRepeating(5ms, [&] {
            ++selfStopping;
            once.reset();
        });
        auto destroyed = clock.startRepeating(5ms, [&destroyedFirst] { ++destroyedFirst; });
        destroyed.reset();
        // A slower timer started later: by its fifth tick the others had many chances.
        auto witnessTimer = clock.startRepeating(10ms, [&witness] { ++witness; });
        QTRY_VERIFY(witness >= 5);
        QCOMPARE(selfStopping, 1);
        QCOMPARE(destroyedFirst, 0);
    }

    void nowIsTheWallClockInUtc()
    {
        BootTimeClock clock;
        const QDateTime before = QDateTime::currentDateTimeUtc();
        const QDateTime now = clock.now();
        QCOMPARE(now.timeSpec(), Qt::UTC);
        QVERIFY(now >= before);
        QVERIFY(now <= QDateTime::currentDateTimeUtc());
    }
};

VARNELO_TEST_MAIN(TestBootTimeClock)
#include "tst_boottimeclock.moc"
