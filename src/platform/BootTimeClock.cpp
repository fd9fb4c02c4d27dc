/*
 * Makes repeating timers from a Linux timerfd on CLOCK_BOOTTIME, so that sleep time counts, and
 * wires each one into the Qt event loop through a QSocketNotifier. When the descriptor cannot be
 * created or armed, it falls back to the base clock's timers. Each timer object owns its
 * descriptor and closes it when destroyed.
 */
#include "platform/BootTimeClock.h"

#include "platform/Logging.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include <sys/timerfd.h>
#include <unistd.h>

namespace {

class BootTimeTimer : public ClockTimer
{
public:
    BootTimeTimer(int fd, std::function<void()> action)
        : m_fd(fd)
        , m_notifier(new QSocketNotifier(qintptr(fd), QSocketNotifier::Read))
    {
        QObject::connect(m_notifier, &QSocketNotifier::activated, [fd, action = std::move(action)] {
            std::uint64_t expirations = 0;
            // A read of a timerfd yields the number of expirations since the last read, so several
            // missed intervals run the action once. A failed or short read runs nothing.
            if (::read(fd, &expirations, sizeof expirations) == ssize_t(sizeof expirations) && expirations > 0)
                action();
        });
    }

    // The owner often stops its timer from inside the timer's own action, so the
    // notifier and the action it runs are deleted only once control is back in the loop.
    ~BootTimeTimer() override
    {
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        ::close(m_fd);
    }

private:
    int m_fd;
    QSocketNotifier *m_notifier;
};

} // namespace

std::unique_ptr<ClockTimer> BootTimeClock::startRepeating(std::chrono::milliseconds interval,
                                                          std::function<void()> action)
{
    const int fd = ::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd < 0) {
        qCWarning(lcClock, "No boot-time timer (errno %d); timers will not count sleep", errno);
        return SystemClock::startRepeating(interval, std::move(action));
    }
    // Clamped to 1 ms because a zero it_value would disarm the timer. For example, 1500 ms gives
    // tv_sec 1 and tv_nsec 500000000.
    const auto nanoseconds = std::chrono::nanoseconds(std::max(interval, std::chrono::milliseconds(1))).count();
    itimerspec spec{};
    spec.it_interval.tv_sec = time_t(nanoseconds / 1'000'000'000);
    spec.it_interval.tv_nsec = long(nanoseconds % 1'000'000'000);
    // The first expiry equals the period, so the first tick comes one full interval after start.
    spec.it_value = spec.it_interval;
    if (::timerfd_settime(fd, 0, &spec, nullptr) != 0) {
        qCWarning(lcClock, "Boot-time timer not set (errno %d); timers will not count sleep", errno);
        ::close(fd);
        return SystemClock::startRepeating(interval, std::move(action));
    }
    return std::make_unique<BootTimeTimer>(fd, std::move(action));
}
