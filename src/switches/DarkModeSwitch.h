#pragma once

#include "platform/DesktopSetting.h"
#include "core/SwitchToggle.h"

#include <memory>

// Dark Mode: whether the system appearance is dark. It keeps no state of its
// own: every read asks the setting, and the store re-reads after every change.
class DarkModeSwitch final : public SwitchToggle
{
    Q_OBJECT

public:
    explicit DarkModeSwitch(std::unique_ptr<DesktopSetting> setting, QObject *parent = nullptr);

    [[nodiscard]] SwitchID id() const override { return SwitchID::darkMode; }
    [[nodiscard]] bool isAvailable() const override;
    QCoro::Task<bool> readIsOn() override;
    QCoro::Task<void> setOn(bool on) override;

private:
    std::unique_ptr<DesktopSetting> m_setting;
};
