#pragma once

#include "platform/DesktopSetting.h"
#include "core/SwitchToggle.h"

#include <memory>

// Hide Desktop Icons: whether the desktop icons are hidden. It keeps no state of its
// own: every read asks the setting, and the store re-reads after every change.
class HideDesktopIconsSwitch final : public SwitchToggle
{
    Q_OBJECT

public:
    explicit HideDesktopIconsSwitch(std::unique_ptr<DesktopSetting> setting, QObject *parent = nullptr);

    [[nodiscard]] SwitchID id() const override { return SwitchID::hideDesktopIcons; }
    [[nodiscard]] bool isAvailable() const override;
    QCoro::Task<bool> readIsOn() override;
    QCoro::Task<void> setOn(bool on) override;

private:
    std::unique_ptr<DesktopSetting> m_setting;
};
