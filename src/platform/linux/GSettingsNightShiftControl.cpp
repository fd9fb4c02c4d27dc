#include "platform/linux/GSettingsNightShiftControl.h"

GSettingsNightShiftControl::GSettingsNightShiftControl()
    : m_enabled("org.gnome.settings-daemon.plugins.color", "night-light-enabled")
{}
