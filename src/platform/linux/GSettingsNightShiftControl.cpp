/*
 * Sets GNOME's Night Light key once a write may reach the settings backend, and reports whether
 * the backend kept the value.
 */
#include "platform/linux/GSettingsNightShiftControl.h"

GSettingsNightShiftControl::GSettingsNightShiftControl()
    : m_enabled("org.gnome.settings-daemon.plugins.color", "night-light-enabled")
{}

QCoro::Task<bool> GSettingsNightShiftControl::setEnabled(bool enabled)
{
    auto writable = GSettingsKey::untilWritable();
    co_await writable;
    co_return m_enabled.writeBool(enabled);
}
