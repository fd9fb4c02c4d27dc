/*
 * Passes availability, reads and writes straight to the owned DesktopSetting and awaits its tasks,
 * so the setting's result, or any exception it throws, reaches the caller unchanged.
 */
#include "switches/DesktopSettingSwitch.h"

DesktopSettingSwitch::DesktopSettingSwitch(SwitchID id, std::unique_ptr<DesktopSetting> setting, QObject *parent)
    : SwitchToggle(parent)
    , m_id(id)
    , m_setting(std::move(setting))
{}

bool DesktopSettingSwitch::isAvailable() const
{
    return m_setting->isAvailable();
}

QCoro::Task<bool> DesktopSettingSwitch::readIsOn()
{
    auto reading = m_setting->isOn();
    const bool on = co_await reading;
    co_return on;
}

QCoro::Task<void> DesktopSettingSwitch::setOn(bool on)
{
    auto setting = m_setting->setOn(on);
    co_await setting;
}
