/*
 * Exercises BootTimeClock with real timers in the running event loop. A repeating timer must never
 * fire before its interval and must be backed by a timerfd on CLOCK_BOOTTIME. It must stop once
 * its handle is destroyed, even when that happens inside its own action. now() must give UTC wall
 * time. The helpers read the boot-time clock directly and list the process's timerfd descriptors
 * through /proc.
 */
#include "platform/BootTimeClock.h"
#include "support/TestMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>

#include <time.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Milliseconds on the same clock the timers use, so start and tick times can be compared. For
// example, 12 s plus 345678901 ns gives 12000 + 345 = 12345 ms.
qint64 bootTimeMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// The descriptors of this process that are timerfds.
QSet<QString> timerDescriptors()
{
    QSet<QString> found;
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    // Entries under /proc/self/fd are symlinks, hence Files plus System. Each link's target names
    // the kind of file behind the descriptor.
    for (const QString &name : descriptors.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        // readlink does not add a terminator, so the comparison is bounded by the returned length,
        // not by the buffer.
        char target[64] = {};
        const ssize_t length =
            ::readlink(QFile::encodeName(descriptors.filePath(name)).constData(), target, sizeof target - 1);
        if (length > 0 && QByteArray(target, length) == "anon_inode:[timerfd]")
            found.insert(name);
    }
    return found;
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
        // The returned handle owns the timer. Resetting it stops the ticks while the captured list
        // is still alive.
        auto timer = clock.startRepeating(20ms, [&ticks] { ticks.append(bootTimeMs()); });
        QTRY_VERIFY(ticks.size() >= 3);
        timer.reset();
        // Ticks may come late but never early: the first at least 20 ms after start, the third at
        // least 60 ms after it.
        QVERIFY(ticks.first() - start >= 20);
        QVERIFY(ticks.at(2) - start >= 60);
    }

    void countsOnTheBootTimeClock()
    {
        // Only the boot-time clock goes on counting while the machine sleeps; a
        // monotonic timer would look the same here in every other way.
        BootTimeClock clock;
        const QSet<QString> before = timerDescriptors();
        // An hour-long interval, so the timer never fires during the test; only its descriptor is
        // inspected.
        auto timer = clock.startRepeating(1h, [] {});
        const QSet<QString> added = timerDescriptors() - before;
        // Exactly one new timerfd is expected, the one this timer created.
        QCOMPARE(added.size(), 1);
        QFile info(QStringLiteral("/proc/self/fdinfo/") + *added.begin());
        QVERIFY(info.open(QIODevice::ReadOnly));
        const QByteArray fields = info.readAll();
        QVERIFY2(fields.contains(QByteArrayLiteral("\nclockid: ") + QByteArray::number(CLOCK_BOOTTIME) + '\n'),
                 fields.constData());
        // Pins the constant's value, so the line searched for above reads 'clockid: 7'.
        QCOMPARE(CLOCK_BOOTTIME, 7);
    }

    void stopsWhenDestroyedEvenFromItsOwnAction()
    {
        BootTimeClock clock;
        int selfStopping = 0;
        int destroyedFirst = 0;
        int witness = 0;
        // Declared before the lambda, so the action can destroy its own timer through the captured
        // reference.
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
        // After its action resets its own handle, the timer must not tick again.
        QCOMPARE(selfStopping, 1);
        // A timer destroyed before the event loop ran must never fire at all.
        QCOMPARE(destroyedFirst, 0);
    }

    void nowIsTheWallClockInUtc()
    {
        BootTimeClock clock;
        const QDateTime before = QDateTime::currentDateTimeUtc();
        const QDateTime now = clock.now();
        QCOMPARE(now.timeSpec(), Qt::UTC);
        // now() must fall between two UTC readings taken around it.
        QVERIFY(now >= before);
        QVERIFY(now <= QDateTime::currentDateTimeUtc());
    }
};

VARNELO_TEST_MAIN(TestBootTimeClock)
#include "tst_boottimeclock.moc"
