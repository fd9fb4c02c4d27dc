/*
 * Forwards availability, reads and writes straight to the owned desktop setting and keeps no copy,
 * so each read gives the setting's current answer.
 */
#include "switches/StageManagerSwitch.h"

StageManagerSwitch::StageManagerSwitch(std::unique_ptr<DesktopSetting> setting, QObject *parent)
    : SwitchToggle(parent)
    , m_setting(std::move(setting))
{}

bool StageManagerSwitch::isAvailable() const
{
    return m_setting->isAvailable();
}

QCoro::Task<bool> StageManagerSwitch::readIsOn()
{
    co_return co_await m_setting->isOn();
}

QCoro::Task<void> StageManagerSwitch::setOn(bool on)
{
    co_await m_setting->setOn(on);
}
