#pragma once

#include "platform/WallClock.h"

#include <QList>
#include <QPointer>
#include <QTimeZone>

// A wall clock that moves only when the test moves it. Moving it fires every timer
// whose moment has come; a timer set for a moment already past fires on a later turn
// of the event loop, as the real one does.
class FakeWallClock final : public WallClock
{
public:
    explicit FakeWallClock(QDateTime start)
        : m_now(std::move(start))
    {}

    [[nodiscard]] QDateTime now() const override { return m_now; }
    [[nodiscard]] std::unique_ptr<WallClockTimer> makeTimer() override
    {
        auto timer = std::make_unique<Timer>(*this);
        m_timers.append(timer.get());
        return timer;
    }

    void advanceTo(const QDateTime &moment)
    {
        m_now = moment;
        const QList<QPointer<Timer>> timers = m_timers;
        for (const QPointer<Timer> &timer : timers) {
            if (timer && timer->isActive() && timer->m_moment <= m_now)
                timer->fire();
        }
    }

    // Jumps without firing any timer: time that passed while the process was not running.
    void setNow(const QDateTime &moment) { m_now = moment; }

    // Timers that are set and have not fired.
    [[nodiscard]] int activeTimerCount() const
    {
        int count = 0;
        for (const QPointer<Timer> &timer : m_timers)
            count += timer && timer->isActive() ? 1 : 0;
        return count;
    }

    [[nodiscard]] std::optional<QDateTime> nextMoment() const
    {
        std::optional<QDateTime> next;
        for (const QPointer<Timer> &timer : m_timers) {
            if (timer && timer->isActive() && (!next || timer->m_moment < *next))
                next = timer->m_moment;
        }
        return next;
    }

private:
    class Timer final : public WallClockTimer
    {
    public:
        explicit Timer(FakeWallClock &clock)
            : m_clock(clock)
        {}

        void start(const QDateTime &moment) override
        {
            m_moment = moment;
            m_active = true;
            if (moment <= m_clock.m_now)
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        if (m_active && m_moment <= m_clock.m_now)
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

        FakeWallClock &m_clock;
        QDateTime m_moment;
        bool m_active = false;
    };

    QDateTime m_now;
    QList<QPointer<Timer>> m_timers;
};
