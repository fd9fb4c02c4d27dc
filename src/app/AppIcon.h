#pragma once

#include <QIcon>

// What names the app's windows to the desktop: the icon they carry in title bars, task lists
// and window switchers, and the desktop file a Wayland compositor matches them to.
namespace AppIcon {

// The status item's default symbol on the panel's dark ground, at the sizes desktops ask for.
[[nodiscard]] QIcon icon();

// Gives every window of the app that icon and the app's desktop file name. Call once the
// application object exists, before any window is made.
void apply();

} // namespace AppIcon
