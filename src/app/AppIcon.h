#pragma once

#include <QIcon>

#include <array>

// What names the app's windows to the desktop: the icon they carry in title bars, task lists
// and window switchers, and the desktop file a Wayland compositor matches them to.
namespace AppIcon {

// The sides the icon is drawn at: from the smallest a title bar shows to the largest a
// window switcher draws. The installed icon theme holds the same pictures at these sizes.
inline constexpr std::array<int, 7> sides = {16, 22, 24, 32, 48, 64, 128};

// The status item's default symbol on the panel's dark ground, at each of `sides`.
[[nodiscard]] QIcon icon();

// Gives every window of the app that icon and the app's desktop file name. Call once the
// application object exists, before any window is made.
void apply();

} // namespace AppIcon
