// Installs the crash handlers and then dies the way its first argument says, so the
// tests can check the report a real crash leaves behind.
#include "core/CrashReporter.h"

#include <QCoreApplication>

#include <cstdio>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace {

int overflow(volatile char *previous, int depth, int limit)
{
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    frame[sizeof(frame) - 1] = previous ? previous[0] : 0;
    if (depth >= limit)
        return frame[0];
    return overflow(frame, depth + 1, limit) + frame[1];
}

// The undefined-behaviour sanitizer would stop this write before the fault the test
// needs, so it is left out here.
__attribute__((no_sanitize_undefined)) void writeThroughNull()
{
    volatile int *nowhere = nullptr;
    *nowhere = 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    CrashReporter::installSignalHandlers();

    // Installing the handlers is what must turn core dumps off; the test reads this.
    rlimit core{};
    getrlimit(RLIMIT_CORE, &core);
    std::printf("dumpable=%d core=%llu/%llu\n", prctl(PR_GET_DUMPABLE), static_cast<unsigned long long>(core.rlim_cur),
                static_cast<unsigned long long>(core.rlim_max));
    std::fflush(stdout);

    const QByteArray how = argc > 1 ? QByteArray(argv[1]) : QByteArray("raise");
    if (how == "raise") {
        raise(SIGSEGV);
    } else if (how == "null") {
        writeThroughNull();
    } else if (how == "abort") {
        std::abort();
    } else if (how == "overflow") {
        return overflow(nullptr, 0, argc > 100 ? 1 : INT_MAX);
    }
    return 0;
}
