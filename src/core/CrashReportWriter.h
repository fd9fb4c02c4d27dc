#pragma once

#include <QString>

#include <cstdint>

// Writes "Varnelo-<UTC time>.crash" when the process receives a fatal signal. Everything
// that needs memory or Qt is prepared by install(); the handler itself only formats
// integers into fixed buffers and uses open/write/close, backtrace_symbols_fd and raise.
class CrashReportWriter
{
public:
    // Creates the folder and installs the handlers for SIGSEGV, SIGABRT, SIGBUS, SIGFPE
    // and SIGILL. Calling it again replaces the folder.
    static void install(const QString &directory);
    // While set, SIGABRT leaves no report; other fatal signals still do.
    static void setPlatformStarting(bool starting) noexcept;

    // "YYYY-MM-DD-HHMMSS" in UTC plus a terminating zero, without calling the C library,
    // so the signal handler can use it.
    static constexpr int timestampSize = 18;
    static void formatFileTimestamp(std::int64_t secondsSinceEpoch, char (&out)[timestampSize]) noexcept;
};
