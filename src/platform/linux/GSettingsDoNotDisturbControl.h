#pragma once

#include "platform/DoNotDisturbControl.h"
#include "platform/linux/GSettingsKey.h"

// GNOME's notification banners ("show-banners" of the notification settings):
// Do Not Disturb on means banners off. Missing where the schema isn't installed.
class GSettingsDoNotDisturbControl final : public DoNotDisturbControl
{
public:
    GSettingsDoNotDisturbControl();

    [[nodiscard]] bool isAvailable() const override { return m_showBanners.exists(); }
    [[nodiscard]] std::optional<QString> setupHint() const override { return std::nullopt; }
    QCoro::Task<> refresh() override { co_return; }
    // Throws "Couldn't change Do Not Disturb." when the settings refuse the value.
    QCoro::Task<> setEnabled(bool on) override;

private:
    GSettingsKey m_showBanners;
};
