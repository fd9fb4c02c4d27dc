#pragma once

#include "platform/DesktopSetting.h"
#include "platform/linux/GSettingsKey.h"

// The desktop's preferred colour scheme ("color-scheme" of the GNOME interface
// settings): dark is "prefer-dark", light is "default". Missing where the schema isn't installed.
class GSettingsDarkModeSetting final : public DesktopSetting
{
public:
    GSettingsDarkModeSetting();

    [[nodiscard]] bool isAvailable() const override { return m_colorScheme.exists(); }
    QCoro::Task<bool> isOn() override;
    // Throws "Couldn't change Dark Mode." when the settings refuse the value.
    QCoro::Task<> setOn(bool on) override;

private:
    GSettingsKey m_colorScheme;
};
