#include "platform/PlatformSwitchControls.h"

#include "platform/Clock.h"

#include "platform/MissingSwitchControls.h"

#include <QtGlobal>

#if defined(Q_OS_MACOS)
#include "platform/mac/AppleScriptDarkModeSetting.h"
#include "platform/mac/DefaultsBoolSetting.h"
#include "platform/mac/ShortcutsDoNotDisturbControl.h"
#else
#include "platform/linux/GSettingsDarkModeSetting.h"
#include "platform/linux/GSettingsDoNotDisturbControl.h"
#include "platform/linux/GSettingsNightShiftControl.h"
#include "platform/linux/LinuxDesktop.h"
#include "platform/linux/PlasmaDarkModeSetting.h"
#include "platform/linux/PlasmaDoNotDisturbControl.h"
#include "platform/linux/PlasmaNightColorControl.h"
#endif

namespace PlatformSwitchControls {

#if defined(Q_OS_MACOS)

std::unique_ptr<DesktopSetting> makeHideDesktopIcons()
{
    return DefaultsBoolSetting::hideDesktopIcons();
}

std::unique_ptr<DesktopSetting> makeDarkMode()
{
    return std::make_unique<AppleScriptDarkModeSetting>();
}

std::unique_ptr<DesktopSetting> makeStageManager()
{
    return DefaultsBoolSetting::stageManager();
}

// Night Shift and True Tone live in a private display framework whose client is
// not part of this build; until it is, both switches report themselves missing.
std::unique_ptr<NightShiftControl> makeNightShift()
{
    return std::make_unique<MissingNightShiftControl>();
}

std::unique_ptr<TrueToneControl> makeTrueTone()
{
    return std::make_unique<MissingTrueToneControl>();
}

std::unique_ptr<DoNotDisturbControl> makeDoNotDisturb(Clock &clock)
{
    return std::make_unique<ShortcutsDoNotDisturbControl>(clock);
}

#else

// Linux desktops have no desktop-icon hiding, Stage Manager or True Tone to switch.
std::unique_ptr<DesktopSetting> makeHideDesktopIcons()
{
    return std::make_unique<MissingDesktopSetting>(QStringLiteral("Hide Desktop Icons"));
}

// Each switch changes what the running desktop itself follows. GNOME's keys are installed
// on most machines, KDE ones among them, but only GNOME follows them; Plasma has its own.
// Where the desktop follows neither, the switch is missing.
std::unique_ptr<DesktopSetting> makeDarkMode()
{
    switch (currentLinuxDesktop()) {
    case LinuxDesktop::gnome:
        return std::make_unique<GSettingsDarkModeSetting>();
    case LinuxDesktop::plasma:
        return std::make_unique<PlasmaDarkModeSetting>();
    case LinuxDesktop::other:
        break;
    }
    return std::make_unique<MissingDesktopSetting>(QStringLiteral("Dark Mode"));
}

std::unique_ptr<DesktopSetting> makeStageManager()
{
    return std::make_unique<MissingDesktopSetting>(QStringLiteral("Stage Manager"));
}

std::unique_ptr<NightShiftControl> makeNightShift()
{
    switch (currentLinuxDesktop()) {
    case LinuxDesktop::gnome:
        return std::make_unique<GSettingsNightShiftControl>();
    case LinuxDesktop::plasma:
        return std::make_unique<PlasmaNightColorControl>();
    case LinuxDesktop::other:
        break;
    }
    return std::make_unique<MissingNightShiftControl>();
}

std::unique_ptr<TrueToneControl> makeTrueTone()
{
    return std::make_unique<MissingTrueToneControl>();
}

std::unique_ptr<DoNotDisturbControl> makeDoNotDisturb(Clock &)
{
    switch (currentLinuxDesktop()) {
    case LinuxDesktop::gnome:
        return std::make_unique<GSettingsDoNotDisturbControl>();
    case LinuxDesktop::plasma:
        return std::make_unique<PlasmaDoNotDisturbControl>();
    case LinuxDesktop::other:
        break;
    }
    return std::make_unique<MissingDoNotDisturbControl>();
}

#endif

} // namespace PlatformSwitchControls
