/*
 * Sets the allocator's arena count and the worker pool's idle timeout.
 */
#include "platform/HeapArenas.h"

#include <QThreadPool>

#include <cstdlib> // defines __GLIBC__ under the GNU C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void HeapArenas::shareOne()
{
#if defined(__GLIBC__)
    // Other C libraries keep their own arena behaviour.
    mallopt(M_ARENA_MAX, 1);
#endif
}

void HeapArenas::endIdleWorkersAfter(std::chrono::milliseconds idle)
{
    // The pool takes its timeout as whole milliseconds in an int.
    QThreadPool::globalInstance()->setExpiryTimeout(int(idle.count()));
}
