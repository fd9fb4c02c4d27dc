#include "platform/SystemClock.h"

#include "platform/Logging.h"

#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTimer>

#ifdef Q_OS_LINUX
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace {

class QtClockTimer : public ClockTimer
{
public:
    QtClockTimer(std::chrono::milliseconds interval, std::function<void()> action)
        : m_timer(new QTimer)
    {
        m_timer->setInterval(interval);
        QObject::connect(m_timer, &QTimer::timeout, std::move(action));
        m_timer->start();
    }

    // The owner often stops its timer from inside the timer's own action, so the
    // QTimer and the action it runs are deleted only once control is back in the loop.
    ~QtClockTimer() override
    {
        m_timer->stop();
        m_timer->deleteLater();
    }

private:
    QTimer *m_timer;
};

#ifdef Q_OS_LINUX

// An absolute CLOCK_REALTIME timerfd: the kernel fires it when the wall clock reaches
// the moment, including right after a resume from sleep and after a clock change,
// which an interval timer on the monotonic clock would miss.
class RealtimeOneShot final : public OneShotTimer
{
public:
    RealtimeOneShot()
        : m_fd(::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC))
    {
        if (m_fd < 0) {
            qCWarning(lcClock) << "Couldn't create a wall-clock timer:" << std::strerror(errno);
            return;
        }
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        m_notifier->setEnabled(false);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] {
            quint64 expirations = 0;
            if (::read(m_fd, &expirations, sizeof expirations) != sizeof expirations)
                return;
            m_notifier->setEnabled(false);
            m_active = false;
            Q_EMIT fired();
        });
    }

    ~RealtimeOneShot() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    void start(const QDateTime &moment) override
    {
        if (m_fd < 0)
            return;
        const qint64 msecs = moment.toMSecsSinceEpoch();
        itimerspec spec{};
        // A zero it_value would disarm the timer; a moment at or before the epoch is long past anyway.
        spec.it_value.tv_sec = msecs > 0 ? msecs / 1000 : 0;
        spec.it_value.tv_nsec = msecs > 0 ? (msecs % 1000) * 1000000 : 1;
        if (::timerfd_settime(m_fd, TFD_TIMER_ABSTIME, &spec, nullptr) != 0) {
            qCWarning(lcClock) << "Couldn't set a wall-clock timer:" << std::strerror(errno);
            return;
        }
        m_active = true;
        m_notifier->setEnabled(true);
    }

    void stop() override
    {
        if (m_fd < 0)
            return;
        const itimerspec disarm{};
        ::timerfd_settime(m_fd, TFD_TIMER_ABSTIME, &disarm, nullptr);
        m_notifier->setEnabled(false);
        m_active = false;
    }

    [[nodiscard]] bool isActive() const override { return m_active; }

private:
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    bool m_active = false;
};

#else

class RealtimeOneShot final : public OneShotTimer
{
public:
    RealtimeOneShot()
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, &OneShotTimer::fired);
    }

    void start(const QDateTime &moment) override
    {
        m_timer.start(std::max<qint64>(0, QDateTime::currentDateTimeUtc().msecsTo(moment)));
    }
    void stop() override { m_timer.stop(); }
    [[nodiscard]] bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

#endif

} // namespace

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTimeUtc();
}

std::unique_ptr<OneShotTimer> SystemClock::makeOneShot()
{
    return std::make_unique<RealtimeOneShot>();
}

std::unique_ptr<ClockTimer> SystemClock::startRepeating(std::chrono::milliseconds interval,
                                                        std::function<void()> action)
{
    return std::make_unique<QtClockTimer>(interval, std::move(action));
}
