#pragma once

#include "platform/Clock.h"

// The machine's clock: the current UTC time, one-shots on the wall clock (they fire at
// their moment even when the machine slept in between) and repeating ticks on Qt timers,
// which do not count time spent asleep.
class SystemClock : public Clock
{
public:
    [[nodiscard]] QDateTime now() const override;
    [[nodiscard]] std::unique_ptr<OneShotTimer> makeOneShot() override;
    [[nodiscard]] std::unique_ptr<ClockTimer> startRepeating(std::chrono::milliseconds interval,
                                                             std::function<void()> action) override;
};
