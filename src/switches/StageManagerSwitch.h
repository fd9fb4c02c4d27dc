#pragma once

#include "platform/DesktopSetting.h"
#include "core/SwitchToggle.h"

#include <memory>

// Stage Manager: whether the window manager groups windows into stages. It keeps no state of its
// own: every read asks the setting, and the store re-reads after every change.
class StageManagerSwitch final : public SwitchToggle
{
    Q_OBJECT

public:
    explicit StageManagerSwitch(std::unique_ptr<DesktopSetting> setting, QObject *parent = nullptr);

    [[nodiscard]] SwitchID id() const override { return SwitchID::stageManager; }
    [[nodiscard]] bool isAvailable() const override;
    QCoro::Task<bool> readIsOn() override;
    QCoro::Task<void> setOn(bool on) override;

private:
    std::unique_ptr<DesktopSetting> m_setting;
};
