#include "platform/HeapArenas.h"

#include "support/TestMain.h"

#include <QList>
#include <QThreadPool>

#include <cstdlib>
#include <latch>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

#if defined(__GLIBC__)
std::size_t heapInUse()
{
    malloc_trim(0);
    return mallinfo2().uordblks;
}
#endif

// What a part of an unlock does to the heap: blocks of many sizes made and let go. The
// C library keeps some of each size in the thread's own cache of freed blocks.
void makeAndFreeBlocks()
{
    QList<void *> blocks;
    for (std::size_t size = 16; size <= 1024; size += 16) {
        for (int copy = 0; copy < 16; ++copy)
            blocks.append(std::malloc(size));
    }
    for (void *block : blocks)
        std::free(block);
}

} // namespace

class TestHeapArenas : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void idleWorkersGiveBackWhatTheyCached()
    {
#if !defined(__GLIBC__)
        QSKIP("reads the GNU C library's heap figures");
#elif defined(__SANITIZE_ADDRESS__)
        QSKIP("the address sanitizer's allocator stands in for the C library's and keeps no such caches");
#else
        HeapArenas::endIdleWorkersAfter(std::chrono::milliseconds(500));
        QThreadPool *pool = QThreadPool::globalInstance();
        const std::size_t before = heapInUse();
        // Several workers at once, as an unlock's parts run; none runs on this thread.
        const int workers = std::max(2, pool->maxThreadCount());
        std::latch started(workers);
        std::latch done(workers);
        for (int worker = 0; worker < workers; ++worker) {
            pool->start([&] {
                started.arrive_and_wait();
                makeAndFreeBlocks();
                done.count_down();
            });
        }
        done.wait();
        const std::size_t held = heapInUse() - std::min(before, heapInUse());
        // Each worker's cache holds some of what it freed: about 200 KB of these sizes.
        QVERIFY2(held > std::size_t(workers) * 50'000, qPrintable(QString::number(held)));
        // Once the workers have waited for work a while, they end and their caches go back.
        QTRY_VERIFY2_WITH_TIMEOUT(heapInUse() < before + held / 4,
                                  qPrintable(QStringLiteral("%1 bytes still held").arg(heapInUse() - before)), 10'000);
#endif
    }
};

VARNELO_TEST_MAIN(TestHeapArenas)
#include "tst_heaparenas.moc"
