#pragma once

#include "platform/DesktopSetting.h"
#include "platform/DoNotDisturbControl.h"
#include "platform/NightShiftControl.h"
#include "platform/TrueToneControl.h"

// What a platform without the facility answers: never available, always off.
// The switch store leaves such switches out, so a change is never asked for; if
// one is, it fails rather than pretending to succeed.
class MissingDesktopSetting final : public DesktopSetting
{
public:
    // `title` names the setting in the error, as the user knows it.
    explicit MissingDesktopSetting(QString title)
        : m_title(std::move(title))
    {}

    [[nodiscard]] bool isAvailable() const override { return false; }
    QCoro::Task<bool> isOn() override { co_return false; }
    // Throws a UserError saying the setting isn't available here.
    QCoro::Task<> setOn(bool on) override;

private:
    QString m_title;
};

class MissingNightShiftControl final : public NightShiftControl
{
public:
    [[nodiscard]] bool isSupported() const override { return false; }
    QCoro::Task<std::optional<bool>> readEnabled() override { co_return std::nullopt; }
    QCoro::Task<bool> setEnabled(bool) override { co_return false; }
};

class MissingDoNotDisturbControl final : public DoNotDisturbControl
{
public:
    [[nodiscard]] bool isAvailable() const override { return false; }
    [[nodiscard]] std::optional<QString> setupHint() const override { return std::nullopt; }
    QCoro::Task<> refresh() override { co_return; }
    // Throws a UserError saying Do Not Disturb isn't available here.
    QCoro::Task<> setEnabled(bool on) override;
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
