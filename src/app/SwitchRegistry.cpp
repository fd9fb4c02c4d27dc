/*
 * Builds one object of each switch class, fifteen in all, in a fixed order and hands them back as
 * owned pointers. Each switch is made from a platform or system control, a shared state, the
 * preferences or the deploy watching, and keeps a reference to what it was given. The keep-awake
 * switch alone is built ahead of the list so it can restore its persisted state first.
 */
#include "app/SwitchRegistry.h"

#include "platform/PlatformSwitchControls.h"
#include "platform/Preferences.h"
#include "platform/SystemFacilities.h"
#include "switches/CleanMacSwitch.h"
#include "switches/DeploysSwitch.h"
#include "switches/DesktopSettingSwitch.h"
#include "switches/DoNotDisturbSwitch.h"
#include "switches/EmptyTrashSwitch.h"
#include "switches/KeepAwakeSwitch.h"
#include "switches/LocalhostTrackerSwitch.h"
#include "switches/MirrorSwitch.h"
#include "switches/MuteMicrophoneSwitch.h"
#include "switches/NightShiftSwitch.h"
#include "switches/PomodoroSwitch.h"
#include "switches/ScreenSaverSwitch.h"
#include "switches/TrueToneSwitch.h"

std::vector<std::unique_ptr<SwitchToggle>> SwitchRegistry::makeAll(Preferences &preferences, Clock &clock,
                                                                   DeployWatching &deployWatching,
                                                                   const SharedStates &states)
{
    // Made before the list so that its state is restored while it is still held here; it joins the
    // list later, at its own place after the localhost tracker.
    auto keepAwake = std::make_unique<KeepAwakeSwitch>(SystemFacilities::makeDisplaySleepInhibitor(), preferences,
                                                       clock, states.changes);
    // Done once, at creation, from the preferences it was given.
    keepAwake->restorePersistedState();

    // Canonical order.
    std::vector<std::unique_ptr<SwitchToggle>> switches;
    // One DesktopSettingSwitch class serves three switches (hide desktop icons, dark mode, stage
    // manager), told apart only by the SwitchID and the control passed with it.
    switches.push_back(std::make_unique<DesktopSettingSwitch>(SwitchID::hideDesktopIcons,
                                                              PlatformSwitchControls::makeHideDesktopIcons()));
    switches.push_back(
        std::make_unique<DesktopSettingSwitch>(SwitchID::darkMode, PlatformSwitchControls::makeDarkMode()));
    switches.push_back(std::make_unique<MirrorSwitch>(states.mirror));
    switches.push_back(std::make_unique<CleanMacSwitch>(preferences));
    switches.push_back(std::make_unique<PomodoroSwitch>(states.pomodoro));
    switches.push_back(std::make_unique<LocalhostTrackerSwitch>(states.localhost));
    switches.push_back(std::move(keepAwake));
    // The screen saver and the trash switches are the only ones here built with
    // SwitchKind::action; every other switch passes no kind.
    switches.push_back(
        std::make_unique<ScreenSaverSwitch>(SystemFacilities::makeScreenSaverControl(), SwitchKind::action));
    switches.push_back(std::make_unique<NightShiftSwitch>(PlatformSwitchControls::makeNightShift()));
    switches.push_back(std::make_unique<TrueToneSwitch>(PlatformSwitchControls::makeTrueTone()));
    switches.push_back(std::make_unique<MuteMicrophoneSwitch>(SystemFacilities::makeDefaultMicrophone(), preferences));
    switches.push_back(
        std::make_unique<DoNotDisturbSwitch>(PlatformSwitchControls::makeDoNotDisturb(clock), preferences));
    switches.push_back(
        std::make_unique<DesktopSettingSwitch>(SwitchID::stageManager, PlatformSwitchControls::makeStageManager()));
    switches.push_back(std::make_unique<EmptyTrashSwitch>(SystemFacilities::makeTrashFolder(), SwitchKind::action));
    // Last in the order; it holds the deploy watching by reference, so that object must outlive
    // the switch.
    switches.push_back(std::make_unique<DeploysSwitch>(deployWatching));
    return switches;
}
