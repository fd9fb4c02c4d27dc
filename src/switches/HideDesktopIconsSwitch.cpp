/*
 * Passes availability, reads and writes straight to the owned DesktopSetting, with the id fixed to
 * hideDesktopIcons.
 */
#include "switches/HideDesktopIconsSwitch.h"

HideDesktopIconsSwitch::HideDesktopIconsSwitch(std::unique_ptr<DesktopSetting> setting, QObject *parent)
    : SwitchToggle(parent)
    , m_setting(std::move(setting))
{}

bool HideDesktopIconsSwitch::isAvailable() const
{
    return m_setting->isAvailable();
}

QCoro::Task<bool> HideDesktopIconsSwitch::readIsOn()
{
    co_return co_await m_setting->isOn();
}

QCoro::Task<void> HideDesktopIconsSwitch::setOn(bool on)
{
    co_await m_setting->setOn(on);
}
