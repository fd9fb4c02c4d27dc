#pragma once

#include "core/SwitchToggle.h"

#include <memory>
#include <vector>

class ChangeNotifications;
class Clock;
class DeployWatching;
class LocalhostTrackerState;
class MirrorPreviewState;
class PomodoroTimerController;
class Preferences;

namespace SwitchRegistry {

// The process-wide states some switches are the tiles of; they outlive the switches.
struct SharedStates {
    MirrorPreviewState &mirror;
    PomodoroTimerController &pomodoro;
    LocalhostTrackerState &localhost;
    // Where the switches that announce their changes post them.
    ChangeNotifications &changes;
};

// One object of every switch class, in canonical order, for the app's switch store.
// What the switches are given must outlive them.
[[nodiscard]] std::vector<std::unique_ptr<SwitchToggle>>
makeAll(Preferences &preferences, Clock &clock, DeployWatching &deployWatching, const SharedStates &states);

} // namespace SwitchRegistry
