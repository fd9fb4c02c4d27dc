/*
 * Forwards availability, reads and writes to the owned DesktopSetting, so the switch shows and
 * changes only that setting.
 */
#include "switches/DarkModeSwitch.h"

DarkModeSwitch::DarkModeSwitch(std::unique_ptr<DesktopSetting> setting, QObject *parent)
    : SwitchToggle(parent)
    , m_setting(std::move(setting))
{}

bool DarkModeSwitch::isAvailable() const
{
    return m_setting->isAvailable();
}

QCoro::Task<bool> DarkModeSwitch::readIsOn()
{
    co_return co_await m_setting->isOn();
}

QCoro::Task<void> DarkModeSwitch::setOn(bool on)
{
    co_await m_setting->setOn(on);
}
