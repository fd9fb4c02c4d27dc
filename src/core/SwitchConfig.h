#pragma once

#include "core/SwitchID.h"

// One switch's place and visibility on the panel. An ordered list of these is the
// tile order, persisted under "switchConfigs.v1".
struct SwitchConfig {
    SwitchID id;
    // Whether the tile is shown.
    bool isEnabled = false;

    bool operator==(const SwitchConfig &other) const = default;
};
