#pragma once

#include "platform/DesktopSetting.h"

// The macOS appearance: read from the global interface style, changed through a
// System Events script.
class AppleScriptDarkModeSetting final : public DesktopSetting
{
public:
    [[nodiscard]] bool isAvailable() const override { return true; }
    // Dark exactly when the global "AppleInterfaceStyle" is "Dark"; absent is light.
    QCoro::Task<bool> isOn() override;
    // The script's output is ignored; its failures (the Automation refusal among
    // them) reach the caller as the script runner raises them.
    QCoro::Task<> setOn(bool on) override;
};
