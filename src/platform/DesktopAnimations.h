#pragma once

#include <optional>

// Whether the desktop asks applications to animate; none when the desktop does not say.
[[nodiscard]] std::optional<bool> desktopAnimationsEnabled();
