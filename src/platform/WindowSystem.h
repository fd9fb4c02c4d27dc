#pragma once

// The window system Varnelo's windows are drawn through, once the application exists.
namespace WindowSystem {

// Whether through Qt's Wayland plugin, natively on a Wayland compositor rather than
// through X (Xwayland included). There the compositor alone knows where windows lie:
// it places every toplevel window itself and a popup relative to its parent window,
// tells no client where either is on the screen, lets a popup be placed only once, when
// it is mapped, and hands every window the pointer whatever its flags ask.
[[nodiscard]] bool isNativeWayland();

} // namespace WindowSystem
