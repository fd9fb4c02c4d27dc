/*
 * Answers whether the desktop wants animations from GNOME's interface setting enable-animations,
 * passing on whatever readBool() yields.
 */
#include "platform/DesktopAnimations.h"

#include "platform/linux/GSettingsKey.h"

std::optional<bool> desktopAnimationsEnabled()
{
    const GSettingsKey animations("org.gnome.desktop.interface", "enable-animations");
    return animations.readBool();
}
