#pragma once

#include "platform/Clock.h"

#include <QList>
#include <QPointer>

#include <memory>
#include <optional>

// A clock that moves only when the test moves it. Moving it fires every one-shot and
// every repeating tick that falls due on the way, in time order, with now() set to the
// moment each was due, as a real event loop would have delivered them; a repeating
// timer ticks once per interval passed. Two due at the same moment fire in the order
// they were set. A one-shot set for a moment already past fires on a later turn of the
// event loop, as the system's does.
class FakeClock : public Clock
{
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC));
    ~FakeClock() override;

    [[nodiscard]] QDateTime now() const override { return m_now; }
    [[nodiscard]] std::unique_ptr<OneShotTimer> makeOneShot() override;
    [[nodiscard]] std::unique_ptr<ClockTimer> startRepeating(std::chrono::milliseconds interval,
                                                             std::function<void()> action) override;

    void advance(std::chrono::milliseconds by);
    void advanceTo(const QDateTime &moment);
    // Jumps without firing anything (a wall-clock change, or time passed while the process was gone).
    void setNow(const QDateTime &now) { m_now = now; }

    // Repeating timers not yet destroyed, and one-shots that are set and have not fired.
    [[nodiscard]] int activeTimerCount() const;
    // The earliest moment a set one-shot waits for.
    [[nodiscard]] std::optional<QDateTime> nextMoment() const;

private:
    struct Scheduled;
    class Handle;
    class OneShot;

    quint64 nextOrder() { return ++m_order; }

    QDateTime m_now;
    quint64 m_order = 0;
    QList<std::shared_ptr<Scheduled>> m_timers;
    QList<QPointer<OneShot>> m_oneShots;
};
