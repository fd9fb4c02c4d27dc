#pragma once

#include "core/SwitchToggle.h"
#include "platform/DoNotDisturbControl.h"

#include <QString>

#include <memory>

class Preferences;

// Do Not Disturb. The system's state can't be read back, so the switch shows the
// state it last set successfully, kept across launches; a change made elsewhere is
// not followed. Where the control hears that what it set ended, or was set again, by
// itself (a restarted service), the switch says its state changed.
class DoNotDisturbSwitch final : public SwitchToggle
{
    Q_OBJECT

public:
    static inline const QString lastKnownStateKey = QStringLiteral("doNotDisturb.lastKnownState");

    DoNotDisturbSwitch(std::unique_ptr<DoNotDisturbControl> control, Preferences &defaults, QObject *parent = nullptr);

    [[nodiscard]] SwitchID id() const override { return SwitchID::doNotDisturb; }
    [[nodiscard]] bool isAvailable() const override;
    // Where only the desktop's notification server can say whether it is there.
    [[nodiscard]] bool checksAvailabilityLater() const override;
    QCoro::Task<bool> checkAvailability() override;
    [[nodiscard]] std::optional<QString> subtitle() const override;
    // Lets the control refresh what it knows when due, then answers the stored state. Where
    // the control's state ends with the process, the availability check at launch (or else
    // the first read) sets the stored state again, so a tile that says on is on; when that
    // fails it reads, and stores, off; so it does once the control has lost what it set
    // (its service restarted and would not take it again).
    QCoro::Task<bool> readIsOn() override;
    // Stores the new state only when the control succeeded.
    QCoro::Task<void> setOn(bool on) override;

private:
    void notifyIfSubtitleChanged(const std::optional<QString> &before);
    // The stored state, set again first when it is on and lasts only with the process and
    // this launch hasn't set it yet; off, and stored so, when that fails.
    QCoro::Task<bool> stateSetAgainIfDue();

    std::unique_ptr<DoNotDisturbControl> m_control;
    Preferences &m_defaults;
    // Whether this launch has set what lasts only while the process runs: again at launch,
    // or by the user.
    bool m_setAgain = false;
};
