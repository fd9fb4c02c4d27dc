/*
 * Maps Do Not Disturb onto the desktop's show-banners setting, inverted (on hides banners, off
 * shows them); a failed write throws a SwitchError for the Do Not Disturb switch.
 */
#include "GSettingsDoNotDisturbControl.h"

#include "SwitchError.h"

GSettingsDoNotDisturbControl::GSettingsDoNotDisturbControl()
    : m_showBanners("org.gnome.desktop.notifications", "show-banners")
{}

QCoro::Task<> GSettingsDoNotDisturbControl::setEnabled(bool on)
{
    if (!m_showBanners.writeBool(!on))
        throw SwitchError(SwitchID::doNotDisturb, QStringLiteral("Couldn't change Do Not Disturb."));
    co_return;
}
