#pragma once

#include "DesktopSetting.h"
#include "NightShiftControl.h"
#include "SwitchID.h"
#include "TrueToneControl.h"

// What a platform without the facility answers: never available, always off.
// The switch store leaves such switches out, so a change is never asked for; if
// one is, it fails rather than pretending to succeed.
class MissingDesktopSetting final : public DesktopSetting
{
public:
    explicit MissingDesktopSetting(SwitchID id)
        : m_id(id)
    {}

    [[nodiscard]] bool isAvailable() const override { return false; }
    QCoro::Task<bool> isOn() override { co_return false; }
    // Throws a SwitchError saying the setting isn't available here.
    QCoro::Task<> setOn(bool on) override;

private:
    SwitchID m_id;
};

class MissingNightShiftControl final : public NightShiftControl
{
public:
    [[nodiscard]] bool isSupported() const override { return false; }
    [[nodiscard]] std::optional<bool> readEnabled() const override { return std::nullopt; }
    bool setEnabled(bool) override { return false; }
};

class MissingTrueToneControl final : public TrueToneControl
{
public:
    bool createClient() override { return false; }
    [[nodiscard]] bool isSupported() const override { return false; }
    [[nodiscard]] bool isAvailableNow() const override { return false; }
    [[nodiscard]] bool isEnabled() const override { return false; }
    void setEnabled(bool) override {}
};
