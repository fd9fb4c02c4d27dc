#pragma once

#include <QByteArray>
#include <QFile>
#include <QtGlobal>

// This process's resident memory as the kernel counts it, for tests that bound what
// input from outside can make the process hold.
namespace ResidentMemory {

// Whether the figures show what the code holds. AddressSanitizer keeps freed memory
// resident in its quarantine, so under it they only tell a runaway.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool exact = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool exact = false;
#else
inline constexpr bool exact = true;
#endif
#else
inline constexpr bool exact = true;
#endif

// One "Vm…:" line of /proc/self/status in bytes; -1 when it cannot be read.
inline qint64 statusField(const QByteArray &name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

[[nodiscard]] inline qint64 current()
{
    return statusField("VmRSS");
}

// The most the process held since the last resetPeak().
[[nodiscard]] inline qint64 peak()
{
    return statusField("VmHWM");
}

// Starts the peak afresh at the current size; false where the kernel does not allow it.
[[nodiscard]] inline bool resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

} // namespace ResidentMemory
