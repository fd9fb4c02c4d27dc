#pragma once

#include "core/SwitchToggle.h"

#include <memory>
#include <vector>

class Clock;
class DeployWatching;
class Preferences;

namespace SwitchRegistry {

// One object of every switch class, in canonical order, for the app's switch store.
// What the switches are given must outlive them.
[[nodiscard]] std::vector<std::unique_ptr<SwitchToggle>> makeAll(Preferences &preferences, Clock &clock,
                                                                 DeployWatching &deployWatching);

} // namespace SwitchRegistry
