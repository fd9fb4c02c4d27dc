/*
 * Turns Do Not Disturb on or off by writing the opposite value to GNOME's show-banners key, after
 * waiting until a write may reach the settings backend.
 */
#include "platform/linux/GSettingsDoNotDisturbControl.h"

#include "platform/UserError.h"

GSettingsDoNotDisturbControl::GSettingsDoNotDisturbControl()
    : m_showBanners("org.gnome.desktop.notifications", "show-banners")
{}

QCoro::Task<> GSettingsDoNotDisturbControl::setEnabled(bool on)
{
    auto writable = GSettingsKey::untilWritable();
    co_await writable;
    if (!m_showBanners.writeBool(!on))
        throw UserError(QStringLiteral("Couldn't change Do Not Disturb."));
    co_return;
}
