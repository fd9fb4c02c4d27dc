#include "platform/PlatformSwitchControls.h"

#include "platform/Clock.h"

#include "platform/MissingSwitchControls.h"

#include <QtGlobal>

#include <utility>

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

namespace {

// Each switch changes what the running desktop itself follows. GNOME's keys are installed
// on most machines, KDE ones among them, but only GNOME follows them; Plasma has its own.
// Where the desktop follows neither, the switch is a Missing one, made from `missing`.
template <typename Control, typename OnGnome, typename OnPlasma, typename Missing, typename... MissingArguments>
std::unique_ptr<Control> followedByTheDesktop(MissingArguments... missing)
{
    switch (currentLinuxDesktop()) {
    case LinuxDesktop::gnome:
        return std::make_unique<OnGnome>();
    case LinuxDesktop::plasma:
        return std::make_unique<OnPlasma>();
    case LinuxDesktop::other:
        break;
    }
    return std::make_unique<Missing>(std::move(missing)...);
}

} // namespace

// Linux desktops have no desktop-icon hiding, Stage Manager or True Tone to switch.
std::unique_ptr<DesktopSetting> makeHideDesktopIcons()
{
    return std::make_unique<MissingDesktopSetting>(QStringLiteral("Hide Desktop Icons"));
}

std::unique_ptr<DesktopSetting> makeDarkMode()
{
    return followedByTheDesktop<DesktopSetting, GSettingsDarkModeSetting, PlasmaDarkModeSetting, MissingDesktopSetting>(
        QStringLiteral("Dark Mode"));
}

std::unique_ptr<DesktopSetting> makeStageManager()
{
    return std::make_unique<MissingDesktopSetting>(QStringLiteral("Stage Manager"));
}

std::unique_ptr<NightShiftControl> makeNightShift()
{
    return followedByTheDesktop<NightShiftControl, GSettingsNightShiftControl, PlasmaNightColorControl,
                                MissingNightShiftControl>();
}

std::unique_ptr<TrueToneControl> makeTrueTone()
{
    return std::make_unique<MissingTrueToneControl>();
}

std::unique_ptr<DoNotDisturbControl> makeDoNotDisturb(Clock &)
{
    return followedByTheDesktop<DoNotDisturbControl, GSettingsDoNotDisturbControl, PlasmaDoNotDisturbControl,
                                MissingDoNotDisturbControl>();
}

#endif

} // namespace PlatformSwitchControls
