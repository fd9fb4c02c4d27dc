#pragma once

#include "core/SwitchToggle.h"
#include "platform/NightShiftControl.h"

#include <memory>

// Night Shift, which GNOME calls Night Light (the title the user reads here): the
// display's warm colours in the evening. Available where the display supports it; the
// support test is repeated until it passes once, and from then on the control is
// trusted for the life of the switch.
class NightShiftSwitch final : public SwitchToggle
{
    Q_OBJECT

public:
    explicit NightShiftSwitch(std::unique_ptr<NightShiftControl> control, QObject *parent = nullptr);

    [[nodiscard]] SwitchID id() const override { return SwitchID::nightShift; }
    [[nodiscard]] bool isAvailable() const override;
    // Where only the desktop's colour service can say whether it is there.
    [[nodiscard]] bool checksAvailabilityLater() const override;
    QCoro::Task<bool> checkAvailability() override;
    // Off when unsupported or when the status can't be read.
    QCoro::Task<bool> readIsOn() override;
    QCoro::Task<void> setOn(bool on) override;

private:
    // The control once the support test has passed; null until then.
    NightShiftControl *client();

    std::unique_ptr<NightShiftControl> m_control;
    bool m_hasClient = false;
};
