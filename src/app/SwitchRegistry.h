#pragma once

#include "core/SwitchToggle.h"

#include <memory>
#include <vector>

class Clock;

namespace SwitchRegistry {

// One object of every switch class, in canonical order, for the app's switch store.
[[nodiscard]] std::vector<std::unique_ptr<SwitchToggle>> makeAll(Clock &clock);

} // namespace SwitchRegistry
