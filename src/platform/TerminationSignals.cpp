/*
 * Routes the three signals through a self-pipe. The handler writes a byte to a non-blocking pipe,
 * and a socket notifier on the read end calls drain in the event loop, which empties the pipe and
 * quits. The destructor restores the default dispositions before closing both ends.
 */
#include "platform/TerminationSignals.h"

#include "platform/Logging.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::array handledSignals{SIGTERM, SIGHUP, SIGINT};

// The handler can reach nothing but this: the write end of the current pipe.
std::atomic<int> writeEndForHandler{-1};

extern "C" void onTerminationSignal(int signal)
{
    // write may change errno, so it is restored to keep the interrupted code's errno intact.
    const int savedErrno = errno;
    const int fd = writeEndForHandler.load(std::memory_order_relaxed);
    if (fd >= 0) {
        // One byte per signal; drain never looks at its value, only at whether anything arrived.
        const auto byte = static_cast<unsigned char>(signal);
        // A full pipe already holds a pending quit; losing this byte loses nothing.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
    int ends[2] = {-1, -1};
    // Non-blocking ends keep the handler from stalling on a full pipe and let drain's loop stop
    // once the pipe is empty.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCWarning(lcTermination, "No pipe for termination signals (errno %d); they end the process at once", errno);
        return;
    }
    m_readEnd = ends[0];
    m_writeEnd = ends[1];
    writeEndForHandler.store(m_writeEnd);
    m_notifier = new QSocketNotifier(qintptr(m_readEnd), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::drain);

    struct sigaction action {
    };
    action.sa_handler = &onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART restarts system calls the signal interrupts instead of failing them with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signal : handledSignals)
        ::sigaction(signal, &action, nullptr);
}

TerminationSignals::~TerminationSignals()
{
    if (m_readEnd < 0)
        return;
    struct sigaction fallback {
    };
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    for (const int signal : handledSignals)
        ::sigaction(signal, &fallback, nullptr);
    writeEndForHandler.store(-1);
    ::close(m_writeEnd);
    ::close(m_readEnd);
}

void TerminationSignals::drain()
{
    unsigned char bytes[16];
    bool received = false;
    while (::read(m_readEnd, bytes, sizeof bytes) > 0)
        received = true;
    if (!received)
        return;
    qCInfo(lcTermination, "Asked to end; quitting");
    QCoreApplication::quit();
}
