#pragma once

#include "platform/DesktopSetting.h"
#include "platform/DoNotDisturbControl.h"
#include "platform/NightShiftControl.h"
#include "platform/TrueToneControl.h"

#include <memory>

class Clock;

// The implementations of the switches' platform facilities for the platform this
// build targets.
namespace PlatformSwitchControls {

[[nodiscard]] std::unique_ptr<DesktopSetting> makeHideDesktopIcons();
[[nodiscard]] std::unique_ptr<DesktopSetting> makeDarkMode();
[[nodiscard]] std::unique_ptr<DesktopSetting> makeStageManager();
[[nodiscard]] std::unique_ptr<NightShiftControl> makeNightShift();
[[nodiscard]] std::unique_ptr<TrueToneControl> makeTrueTone();
[[nodiscard]] std::unique_ptr<DoNotDisturbControl> makeDoNotDisturb(Clock &clock);

} // namespace PlatformSwitchControls
