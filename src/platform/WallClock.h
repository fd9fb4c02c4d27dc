#pragma once

#include <QDateTime>
#include <QObject>

#include <memory>

// A one-shot timer set for a moment of the wall clock.
class WallClockTimer : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~WallClockTimer() override = default;

    // Replaces any moment set before. A moment already past fires on a later turn of the event loop.
    virtual void start(const QDateTime &moment) = 0;
    virtual void stop() = 0;
    [[nodiscard]] virtual bool isActive() const = 0;

Q_SIGNALS:
    void fired();
};

// The wall clock and its timers, injected so that expiries are tested without waiting.
class WallClock
{
public:
    virtual ~WallClock() = default;

    [[nodiscard]] virtual QDateTime now() const = 0;
    // A stopped timer owned by the caller.
    [[nodiscard]] virtual std::unique_ptr<WallClockTimer> makeTimer() = 0;

    // The machine's clock. Its timers fire at their moment even when the machine slept
    // in between, because the moment is kept on the wall clock rather than as an interval.
    static WallClock &system();
};
