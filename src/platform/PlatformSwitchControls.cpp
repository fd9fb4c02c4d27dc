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

std::unique_ptr<DesktopSetting> makeDarkMode()
{
    return std::make_unique<GSettingsDarkModeSetting>();
}

std::unique_ptr<DesktopSetting> makeStageManager()
{
    return std::make_unique<MissingDesktopSetting>(QStringLiteral("Stage Manager"));
}

std::unique_ptr<NightShiftControl> makeNightShift()
{
    return std::make_unique<GSettingsNightShiftControl>();
}

std::unique_ptr<TrueToneControl> makeTrueTone()
{
    return std::make_unique<MissingTrueToneControl>();
}

std::unique_ptr<DoNotDisturbControl> makeDoNotDisturb(Clock &)
{
    return std::make_unique<GSettingsDoNotDisturbControl>();
}

#endif

} // namespace PlatformSwitchControls
