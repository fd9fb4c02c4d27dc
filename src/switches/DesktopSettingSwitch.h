#pragma once

#include "core/SwitchToggle.h"
#include "platform/DesktopSetting.h"

#include <memory>

// A switch that is one on/off desktop setting: Dark Mode (the appearance is dark),
// Hide Desktop Icons (the icons are hidden), Stage Manager (it is on). It keeps no
// state of its own: every read asks the setting, and the store re-reads after every
// change.
class DesktopSettingSwitch final : public SwitchToggle
{
    Q_OBJECT

public:
    DesktopSettingSwitch(SwitchID id, std::unique_ptr<DesktopSetting> setting, QObject *parent = nullptr);

    [[nodiscard]] SwitchID id() const override { return m_id; }
    [[nodiscard]] bool isAvailable() const override;
    QCoro::Task<bool> readIsOn() override;
    QCoro::Task<void> setOn(bool on) override;

private:
    SwitchID m_id;
    std::unique_ptr<DesktopSetting> m_setting;
};
