#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

// Turns the system's Do Not Disturb on or off. It cannot be read back reliably, so
// the switch above keeps the state it last set. Used on the main thread only.
class DoNotDisturbControl
{
public:
    virtual ~DoNotDisturbControl() = default;

    [[nodiscard]] virtual bool isAvailable() const = 0;
    // A line for the tile while the user still has a set-up step to do; none otherwise.
    [[nodiscard]] virtual std::optional<QString> setupHint() const = 0;
    // Brings what setupHint() knows up to date when that is due; never fails.
    virtual QCoro::Task<> refresh() = 0;
    // Throws a UserError the user must see, or SilentStop when a set-up step
    // was opened instead of acting.
    virtual QCoro::Task<> setEnabled(bool on) = 0;
};
