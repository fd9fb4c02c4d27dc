#include "platform/Clock.h"

#include <QTimer>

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

class SystemClock : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }

    std::unique_ptr<ClockTimer> startRepeating(std::chrono::milliseconds interval,
                                               std::function<void()> action) override
    {
        return std::make_unique<QtClockTimer>(interval, std::move(action));
    }
};

} // namespace

Clock &Clock::system()
{
    static SystemClock clock;
    return clock;
}
