#pragma once

#include "platform/NightShiftControl.h"
#include "platform/linux/GSettingsKey.h"

// GNOME's Night Light ("night-light-enabled" of the settings daemon's colour
// plugin). Missing where the schema isn't installed.
class GSettingsNightShiftControl final : public NightShiftControl
{
public:
    GSettingsNightShiftControl();

    [[nodiscard]] bool isSupported() const override { return m_enabled.exists(); }
    QCoro::Task<std::optional<bool>> readEnabled() override { co_return m_enabled.readBool(); }
    QCoro::Task<bool> setEnabled(bool enabled) override;

private:
    GSettingsKey m_enabled;
};
