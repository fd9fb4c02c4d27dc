/*
 * Runs simulated time for tests. Repeating timers are Scheduled records shared by the clock's list
 * and the caller's Handle, and one-shots are OneShot objects the clock watches through guarded
 * pointers. advanceTo keeps picking the earliest due event across both lists, with ties broken by
 * a number from nextOrder. It sets now to that event's moment and runs it, so any timer a callback
 * starts or destroys is seen on the next pass. Destroyed one-shots and dead repeating records are
 * pruned at the start of each pass.
 */
#include "support/FakeClock.h"

#include <algorithm>

struct FakeClock::Scheduled {
    std::chrono::milliseconds interval;
    std::function<void()> action;
    QDateTime nextFire;
    quint64 order = 0;
    bool alive = true;
};

class FakeClock::Handle : public ClockTimer
{
public:
    explicit Handle(std::shared_ptr<Scheduled> scheduled)
        : m_scheduled(std::move(scheduled))
    {}
    // Destroying the handle only marks the record dead. advanceTo drops it on its next pass, and a
    // tick already running keeps the record through its own shared pointer.
    ~Handle() override { m_scheduled->alive = false; }

private:
    std::shared_ptr<Scheduled> m_scheduled;
};

class FakeClock::OneShot final : public OneShotTimer
{
public:
    explicit OneShot(FakeClock &clock)
        : m_clock(clock)
    {}

    void start(const QDateTime &moment) override
    {
        m_moment = moment;
        // A fresh order on each start puts a restarted timer behind others set earlier for the
        // same moment. It also makes any firing queued by an earlier start do nothing.
        m_order = m_clock.nextOrder();
        m_active = true;
        // A future moment waits for advanceTo; a present or past one fires on a later event-loop
        // turn, never inside start.
        if (moment > m_clock.m_now)
            return;
        const quint64 order = m_order;
        QMetaObject::invokeMethod(
            this,
            [this, order] {
                // Unless it was stopped, moved or already fired by an advance in between.
                if (m_active && m_order == order)
                    fire();
            },
            Qt::QueuedConnection);
    }
    void stop() override { m_active = false; }
    [[nodiscard]] bool isActive() const override { return m_active; }

    void fire()
    {
        m_active = false;
        Q_EMIT fired();
    }

    FakeClock &m_clock;
    QDateTime m_moment;
    quint64 m_order = 0;
    bool m_active = false;
};

FakeClock::FakeClock(QDateTime start)
    : m_now(std::move(start))
{}

FakeClock::~FakeClock() = default;

std::unique_ptr<OneShotTimer> FakeClock::makeOneShot()
{
    auto oneShot = std::make_unique<OneShot>(*this);
    m_oneShots.append(oneShot.get());
    return oneShot;
}

std::unique_ptr<ClockTimer> FakeClock::startRepeating(std::chrono::milliseconds interval, std::function<void()> action)
{
    auto scheduled = std::make_shared<Scheduled>();
    // A zero or negative interval would leave nextFire unchanged after each tick, and advanceTo
    // would never leave that moment.
    scheduled->interval = std::max(interval, std::chrono::milliseconds(1));
    scheduled->action = std::move(action);
    scheduled->nextFire = m_now.addMSecs(scheduled->interval.count());
    scheduled->order = nextOrder();
    m_timers.append(scheduled);
    return std::make_unique<Handle>(scheduled);
}

void FakeClock::advance(std::chrono::milliseconds by)
{
    advanceTo(m_now.addMSecs(by.count()));
}

void FakeClock::advanceTo(const QDateTime &target)
{
    // Compares moments first, then orders: two events due at the same moment with orders 3 and 5
    // run the 3 first.
    const auto earlier = [](const QDateTime &moment, quint64 order, const QDateTime &bestMoment, quint64 bestOrder) {
        return moment < bestMoment || (moment == bestMoment && order < bestOrder);
    };
    for (;;) {
        m_timers.removeIf([](const auto &timer) { return !timer->alive; });
        m_oneShots.removeIf([](const auto &oneShot) { return oneShot.isNull(); });

        std::shared_ptr<Scheduled> dueTick;
        for (const auto &timer : std::as_const(m_timers)) {
            if (timer->nextFire <= target &&
                (!dueTick || earlier(timer->nextFire, timer->order, dueTick->nextFire, dueTick->order)))
                dueTick = timer;
        }
        QPointer<OneShot> dueOneShot;
        for (const auto &oneShot : std::as_const(m_oneShots)) {
            if (oneShot->m_active && oneShot->m_moment <= target &&
                (!dueOneShot ||
                 earlier(oneShot->m_moment, oneShot->m_order, dueOneShot->m_moment, dueOneShot->m_order)))
                dueOneShot = oneShot;
        }

        // On a tie with a tick at the same moment, the one with the lower order fires first.
        if (dueOneShot &&
            (!dueTick || earlier(dueOneShot->m_moment, dueOneShot->m_order, dueTick->nextFire, dueTick->order))) {
            // A one-shot set for a moment already past stays at now rather than moving time back.
            m_now = std::max(m_now, dueOneShot->m_moment);
            dueOneShot->fire();
            continue;
        }
        if (!dueTick)
            break;
        m_now = dueTick->nextFire;
        dueTick->nextFire = dueTick->nextFire.addMSecs(dueTick->interval.count());
        // Renewing the order matters for later ties. A 100 ms timer set after a 200 ms one is
        // re-ordered at 100 ms, so at 200 ms the 200 ms timer fires before it.
        dueTick->order = nextOrder();
        // The action may destroy its own timer or start others; `dueTick` keeps it valid.
        dueTick->action();
    }
    // Once nothing more is due, time lands exactly on the target, even when no event fell there.
    m_now = target;
}

int FakeClock::activeTimerCount() const
{
    const auto ticking =
        std::count_if(m_timers.cbegin(), m_timers.cend(), [](const auto &timer) { return timer->alive; });
    const auto waiting = std::count_if(m_oneShots.cbegin(), m_oneShots.cend(),
                                       [](const auto &oneShot) { return oneShot && oneShot->m_active; });
    return int(ticking + waiting);
}

std::optional<QDateTime> FakeClock::nextMoment() const
{
    std::optional<QDateTime> next;
    // Only set one-shots count here; repeating ticks are ignored.
    for (const auto &oneShot : m_oneShots) {
        if (oneShot && oneShot->m_active && (!next || oneShot->m_moment < *next))
            next = oneShot->m_moment;
    }
    return next;
}
