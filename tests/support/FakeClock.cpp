#include "support/FakeClock.h"

#include <algorithm>

struct FakeClock::Scheduled {
    std::chrono::milliseconds interval;
    std::function<void()> action;
    QDateTime nextFire;
    bool alive = true;
};

class FakeClock::Handle : public ClockTimer
{
public:
    explicit Handle(std::shared_ptr<Scheduled> scheduled)
        : m_scheduled(std::move(scheduled))
    {}
    ~Handle() override { m_scheduled->alive = false; }

private:
    std::shared_ptr<Scheduled> m_scheduled;
};

FakeClock::FakeClock(QDateTime start)
    : m_now(std::move(start))
{}

FakeClock::~FakeClock() = default;

std::unique_ptr<ClockTimer> FakeClock::startRepeating(std::chrono::milliseconds interval, std::function<void()> action)
{
    auto scheduled = std::make_shared<Scheduled>();
    scheduled->interval = std::max(interval, std::chrono::milliseconds(1));
    scheduled->action = std::move(action);
    scheduled->nextFire = m_now.addMSecs(scheduled->interval.count());
    m_timers.append(scheduled);
    return std::make_unique<Handle>(scheduled);
}

void FakeClock::advance(std::chrono::milliseconds by)
{
    const QDateTime target = m_now.addMSecs(by.count());
    for (;;) {
        m_timers.removeIf([](const auto &timer) { return !timer->alive; });
        std::shared_ptr<Scheduled> due;
        for (const auto &timer : std::as_const(m_timers)) {
            if (timer->nextFire <= target && (!due || timer->nextFire < due->nextFire))
                due = timer;
        }
        if (!due)
            break;
        m_now = due->nextFire;
        due->nextFire = due->nextFire.addMSecs(due->interval.count());
        // The action may destroy its own timer or start others; `due` keeps it valid.
        due->action();
    }
    m_now = target;
}

int FakeClock::activeTimerCount() const
{
    return int(std::count_if(m_timers.cbegin(), m_timers.cend(), [](const auto &timer) { return timer->alive; }));
}
