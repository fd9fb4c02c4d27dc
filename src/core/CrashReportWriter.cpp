#include "core/CrashReportWriter.h"

#include "core/AppVersion.h"
#include "core/Logging.h"
#include "platform/ChildRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

// Text appended into a fixed array; anything past the end is cut off. Usable inside
// a signal handler.
template <std::size_t Capacity> struct FixedText {
    char data[Capacity] = {};
    std::size_t length = 0;

    void append(const char *text, std::size_t count) noexcept
    {
        for (std::size_t i = 0; i < count && length + 1 < Capacity; ++i)
            data[length++] = text[i];
        data[length] = '\0';
    }
    void append(const char *text) noexcept
    {
        std::size_t count = 0;
        while (text[count] != '\0')
            ++count;
        append(text, count);
    }
    void appendNumber(std::uint64_t value, int minimumDigits = 1, int base = 10) noexcept
    {
        char digits[24];
        int count = 0;
        do {
            const int digit = static_cast<int>(value % base);
            digits[count++] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
            value /= base;
        } while (value != 0 && count < 24);
        while (count < minimumDigits && count < 24)
            digits[count++] = '0';
        while (count > 0)
            append(&digits[--count], 1);
    }
};

struct CivilTime {
    std::int64_t year;
    unsigned month, day, hour, minute, second;
};

// Days-to-date conversion for the proleptic Gregorian calendar (era arithmetic), pure
// integer work so it is safe in a signal handler.
CivilTime civilTime(std::int64_t secondsSinceEpoch) noexcept
{
    std::int64_t days = secondsSinceEpoch / 86400;
    std::int64_t secondOfDay = secondsSinceEpoch % 86400;
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    const unsigned month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    const std::int64_t year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
    return {year,
            month,
            day,
            static_cast<unsigned>(secondOfDay / 3600),
            static_cast<unsigned>(secondOfDay / 60 % 60),
            static_cast<unsigned>(secondOfDay % 60)};
}

constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

const char *signalName(int signal) noexcept
{
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGABRT:
        return "SIGABRT";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    }
    return "signal";
}

// Prepared by install(), read-only while a handler may run.
FixedText<4096> s_directory;
FixedText<4096> s_header;
std::atomic_flag s_handling = ATOMIC_FLAG_INIT;
// Set while Qt starts its platform plugin; an abort then is Qt refusing to start.
std::atomic<bool> s_platformStarting{false};
// A stack overflow leaves no room on the thread's own stack for the handler.
alignas(16) char s_alternateStack[64 * 1024];

void writeAll(int fd, const char *data, std::size_t length) noexcept
{
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        data += written;
        length -= static_cast<std::size_t>(written);
    }
}

int createReportFile(const char (&timestamp)[CrashReportWriter::timestampSize]) noexcept
{
    FixedText<4096 + 64> path;
    path.append(s_directory.data, s_directory.length);
    path.append("/Varnelo-");
    path.append(timestamp);
    FixedText<4096 + 64> unique = path;
    path.append(".crash");
    int fd = ::open(path.data, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) {
        // Another process of ours crashed in the same second; keep both reports.
        unique.append("-");
        unique.appendNumber(static_cast<std::uint64_t>(::getpid()));
        unique.append(".crash");
        fd = ::open(unique.data, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    }
    return fd;
}

void writeReport(int signal, const siginfo_t *info) noexcept
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    char timestamp[CrashReportWriter::timestampSize];
    CrashReportWriter::formatFileTimestamp(now.tv_sec, timestamp);

    const int fd = createReportFile(timestamp);
    if (fd < 0)
        return;

    const CivilTime time = civilTime(now.tv_sec);
    FixedText<512> details;
    details.append("Time: ");
    details.appendNumber(static_cast<std::uint64_t>(time.year), 4);
    details.append("-");
    details.appendNumber(time.month, 2);
    details.append("-");
    details.appendNumber(time.day, 2);
    details.append(" ");
    details.appendNumber(time.hour, 2);
    details.append(":");
    details.appendNumber(time.minute, 2);
    details.append(":");
    details.appendNumber(time.second, 2);
    details.append(" UTC\nProcess ID: ");
    details.appendNumber(static_cast<std::uint64_t>(::getpid()));
    details.append("\nSignal: ");
    details.append(signalName(signal));
    details.append(" (");
    details.appendNumber(static_cast<std::uint64_t>(signal));
    details.append(")\n");
    // Only a fault the kernel raised has an address; for a signal another process or
    // this one sent (kill, raise: si_code <= 0) the same field holds the sender's pid.
    if (info && signal != SIGABRT && info->si_code > 0) {
        details.append("Fault address: 0x");
        details.appendNumber(reinterpret_cast<std::uintptr_t>(info->si_addr), 1, 16);
        details.append("\n");
    }
    details.append("\nBacktrace:\n");

    writeAll(fd, s_header.data, s_header.length);
    writeAll(fd, details.data, details.length);
    void *frames[64];
    const int frameCount = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, frameCount, fd);
    ::close(fd);
}

void onFatalSignal(int signal, siginfo_t *info, void *)
{
    // Another thread is already writing; returning lets a fault happen again, by which
    // time that thread has ended the process.
    if (s_handling.test_and_set())
        return;

    const int savedErrno = errno;
    // First, as it cannot fail: a crash runs none of the quit steps, and the children's
    // own groups would run on without the application.
    ChildRegistry::signalAll(SIGKILL);
    if (signal != SIGABRT || !s_platformStarting.load())
        writeReport(signal, info);
    errno = savedErrno;

    // Die of the same signal, so the exit status and any core dump stay what they were.
    struct sigaction fallback {
    };
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
}

QByteArray headerText()
{
    const QString executable = QCoreApplication::instance()
                                   ? QCoreApplication::applicationFilePath()
                                   : QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    QString text = QStringLiteral("Varnelo crash report\n");
    text += QStringLiteral("Version: ") + AppVersion::shortVersion() + QStringLiteral(" (") + AppVersion::build() +
            QStringLiteral(")\n");
    text += QStringLiteral("Operating system: ") + QSysInfo::prettyProductName() + QStringLiteral("; kernel ") +
            QSysInfo::kernelType() + QLatin1Char(' ') + QSysInfo::kernelVersion() + QLatin1Char('\n');
    text += QStringLiteral("CPU: ") + QSysInfo::currentCpuArchitecture() + QLatin1Char('\n');
    text += QStringLiteral("Executable: ") + executable + QLatin1Char('\n');
    return text.toUtf8();
}

} // namespace

void CrashReportWriter::formatFileTimestamp(std::int64_t secondsSinceEpoch, char (&out)[timestampSize]) noexcept
{
    const CivilTime time = civilTime(secondsSinceEpoch);
    FixedText<timestampSize> text;
    text.appendNumber(static_cast<std::uint64_t>(time.year), 4);
    text.append("-");
    text.appendNumber(time.month, 2);
    text.append("-");
    text.appendNumber(time.day, 2);
    text.append("-");
    text.appendNumber(time.hour, 2);
    text.appendNumber(time.minute, 2);
    text.appendNumber(time.second, 2);
    std::memcpy(out, text.data, timestampSize);
}

void CrashReportWriter::setPlatformStarting(bool starting) noexcept
{
    s_platformStarting.store(starting);
}

void CrashReportWriter::install(const QString &directory)
{
    if (!QDir().mkpath(directory))
        qCWarning(lcCrashReportWriter) << "Couldn't create the crash report folder" << directory;

    // Block the handlers while the shared buffers change, in case one is already installed.
    sigset_t fatal;
    sigemptyset(&fatal);
    for (int signal : kFatalSignals)
        sigaddset(&fatal, signal);
    sigset_t previous;
    ::pthread_sigmask(SIG_BLOCK, &fatal, &previous);

    s_directory = {};
    const QByteArray encodedDirectory = QFile::encodeName(QDir::cleanPath(directory));
    s_directory.append(encodedDirectory.constData(), static_cast<std::size_t>(encodedDirectory.size()));
    s_header = {};
    const QByteArray header = headerText();
    s_header.append(header.constData(), static_cast<std::size_t>(header.size()));

    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);

    // backtrace() loads its unwinder on first use, which allocates; do that now.
    void *frame = nullptr;
    ::backtrace(&frame, 1);

    // Only the installing (main) thread gets the alternate stack; an overflow on
    // another thread still dies, just without a report.
    stack_t alternate{};
    alternate.ss_sp = s_alternateStack;
    alternate.ss_size = sizeof(s_alternateStack);
    if (::sigaltstack(&alternate, nullptr) != 0)
        qCWarning(lcCrashReportWriter) << "Couldn't set up the crash handler's own stack";

    struct sigaction action {
    };
    action.sa_sigaction = &onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // No second fatal signal may interrupt the report being written.
    action.sa_mask = fatal;
    for (int signal : kFatalSignals)
        ::sigaction(signal, &action, nullptr);
}
