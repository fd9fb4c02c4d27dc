#pragma once

#include "platform/Clock.h"

#include <QList>

#include <memory>

// A clock that moves only when the test advances it. Advancing fires every due
// repeating timer once per interval passed, in time order, with now() set to the
// moment each tick was due, as a real event loop would have delivered them.
class FakeClock : public Clock
{
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC));
    ~FakeClock() override;

    [[nodiscard]] QDateTime now() const override { return m_now; }
    [[nodiscard]] std::unique_ptr<ClockTimer> startRepeating(std::chrono::milliseconds interval,
                                                             std::function<void()> action) override;

    void advance(std::chrono::milliseconds by);
    // Jumps without firing timers (a wall-clock change, or time passed while the process was gone).
    void setNow(const QDateTime &now) { m_now = now; }

    // Timers started and not yet destroyed.
    [[nodiscard]] int activeTimerCount() const;

private:
    struct Scheduled;
    class Handle;

    QDateTime m_now;
    QList<std::shared_ptr<Scheduled>> m_timers;
};
