#pragma once

#include <QDateTime>

#include <chrono>
#include <functional>
#include <memory>

// A repeating timer handed out by a Clock; destroying it stops it for good.
class ClockTimer
{
public:
    virtual ~ClockTimer() = default;
};

// Wall-clock time and repeating timers, injected so schedules and countdowns can be
// driven by a fake clock in tests instead of by waiting.
class Clock
{
public:
    virtual ~Clock() = default;

    [[nodiscard]] virtual QDateTime now() const = 0;
    // Calls `action` on the calling thread every `interval` until the returned timer is destroyed.
    [[nodiscard]] virtual std::unique_ptr<ClockTimer> startRepeating(std::chrono::milliseconds interval,
                                                                     std::function<void()> action) = 0;

    // The real clock: the current UTC time and Qt timers on the calling thread's event loop.
    static Clock &system();
};
