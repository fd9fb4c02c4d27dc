#pragma once

#include <QDateTime>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

// A repeating timer handed out by a Clock; destroying it stops it for good.
class ClockTimer
{
public:
    virtual ~ClockTimer() = default;
};

// A one-shot timer set for a moment of the wall clock rather than after an interval,
// so an expiry still lands on its moment when the machine slept or the clock was set
// in between.
class OneShotTimer : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~OneShotTimer() override = default;

    // Replaces any moment set before. A moment already past fires on a later turn of the event loop.
    virtual void start(const QDateTime &moment) = 0;
    virtual void stop() = 0;
    [[nodiscard]] virtual bool isActive() const = 0;

Q_SIGNALS:
    void fired();
};

// Wall-clock time, one-shots at a moment and repeating ticks, injected so schedules,
// countdowns and expiries are driven by a fake clock in tests instead of by waiting.
class Clock
{
public:
    virtual ~Clock() = default;

    // The current time in UTC.
    [[nodiscard]] virtual QDateTime now() const = 0;
    // A stopped one-shot owned by the caller.
    [[nodiscard]] virtual std::unique_ptr<OneShotTimer> makeOneShot() = 0;
    // Calls `action` on the calling thread every `interval` until the returned timer is destroyed.
    [[nodiscard]] virtual std::unique_ptr<ClockTimer> startRepeating(std::chrono::milliseconds interval,
                                                                     std::function<void()> action) = 0;
};
