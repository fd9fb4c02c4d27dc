#pragma once

#include "core/SwitchToggle.h"

class LocalhostTrackerState;

// Shows or hides the localhost tracker; an action switch, so every tap toggles.
class LocalhostTrackerSwitch : public SwitchToggle
{
    Q_OBJECT

public:
    // `state` must outlive the switch.
    explicit LocalhostTrackerSwitch(LocalhostTrackerState &state, QObject *parent = nullptr);

    [[nodiscard]] SwitchID id() const override { return SwitchID::localhostTracker; }
    [[nodiscard]] SwitchKind kind() const override { return SwitchKind::action; }
    [[nodiscard]] bool isAvailable() const override;
    [[nodiscard]] std::optional<QString> subtitle() const override;

    QCoro::Task<bool> readIsOn() override;
    // Never throws: a failed scan shows in the tracker itself.
    QCoro::Task<void> setOn(bool on) override;

private:
    LocalhostTrackerState *m_state;
};
