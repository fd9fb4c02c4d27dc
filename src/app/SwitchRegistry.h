#pragma once

#include "core/SwitchToggle.h"

#include <memory>
#include <vector>

class LocalhostTrackerState;
class MirrorPreviewState;
class PomodoroTimerController;

namespace SwitchRegistry {

// The process-wide states some switches are the tiles of; they outlive the switches.
struct SharedStates {
    MirrorPreviewState &mirror;
    PomodoroTimerController &pomodoro;
    LocalhostTrackerState &localhost;
};

// One object of every switch class, in canonical order, for the app's switch store.
[[nodiscard]] std::vector<std::unique_ptr<SwitchToggle>> makeAll(const SharedStates &states);

} // namespace SwitchRegistry
