#pragma once

#include "platform/ServiceAppearance.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

// Turns the system's Do Not Disturb on or off. It cannot be read back reliably, so
// the switch above keeps the state it last set. Used on the main thread only.
class DoNotDisturbControl : public ServiceAppearance
{
public:
    virtual ~DoNotDisturbControl() = default;

    [[nodiscard]] virtual bool isAvailable() const = 0;
    // True where only a desktop service can say whether it is there: checkAvailable()
    // is asked then, without anyone waiting on it.
    [[nodiscard]] virtual bool checksAvailabilityLater() const { return false; }
    virtual QCoro::Task<bool> checkAvailable() { co_return isAvailable(); }
    // True when what setEnabled() set lasts only as long as this process: the switch
    // then sets its last state again once per launch.
    [[nodiscard]] virtual bool endsWithTheProcess() const { return false; }
    // A line for the tile while the user still has a set-up step to do; none otherwise.
    [[nodiscard]] virtual std::optional<QString> setupHint() const = 0;
    // Brings what setupHint() knows up to date when that is due; never fails.
    virtual QCoro::Task<> refresh() = 0;
    // Throws a UserError the user must see, or SilentStop when a set-up step
    // was opened instead of acting.
    virtual QCoro::Task<> setEnabled(bool on) = 0;
    // True once what setEnabled(true) set has ended without being asked to (the service
    // holding it restarted) and could not be set again; the switch then shows off, and
    // nothing is set again until the next setEnabled(), which starts afresh.
    [[nodiscard]] virtual bool lostWhatItSet() const { return false; }

    // Called each time what setEnabled() set ends, or is set again, without anyone asking
    // (its service restarted): what the switch shows may have changed meanwhile.
    void setHeldChangedHandler(std::function<void()> handler) { m_heldChanged = std::move(handler); }

protected:
    void heldChanged() const
    {
        if (m_heldChanged)
            m_heldChanged();
    }

private:
    std::function<void()> m_heldChanged;
};
