#pragma once

#include "platform/SystemClock.h"

// The system clock with repeating timers that count on the boot-time clock, so time the
// machine spends asleep counts towards them: a countdown of 300 s that spans a 200 s sleep
// fires 100 s after waking. Intervals missed while asleep fire once, not once each.
// Where the boot-time clock cannot be had, the timers fall back to Qt timers, which
// do not count sleep.
class BootTimeClock : public SystemClock
{
public:
    [[nodiscard]] std::unique_ptr<ClockTimer> startRepeating(std::chrono::milliseconds interval,
                                                             std::function<void()> action) override;
};
