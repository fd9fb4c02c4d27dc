#pragma once

#include <cstdint>

class QWindow;
struct wl_display;
struct wl_event_queue;
struct wl_interface;
struct wl_surface;

// What the app's requests through a compositor's extensions start from natively on
// Wayland: the toolkit's connection with a window's surface on it, and the extension's
// global looked up on that connection.
namespace WaylandGlobals {

// The toolkit's connection to the compositor and `window`'s native surface; both null off
// Wayland or while the window has no surface (it is made each time the window is shown).
struct WindowSurface {
    wl_display *display = nullptr;
    wl_surface *surface = nullptr;
};
WindowSurface surfaceOf(QWindow *window);

// A global bound on an event queue of the app's own, so the toolkit's dispatch never sees
// objects it knows nothing of. What was bound is left to the connection, which may be gone
// before whoever keeps it.
struct Bound {
    // The queue what was bound answers on; null where none could be made.
    wl_event_queue *queue = nullptr;
    // Null where the compositor offers no such global at `minimumVersion` or later.
    void *object = nullptr;
    uint32_t version = 0;
};
// Looks the global of `interface` up and binds it at the highest version both sides know,
// up to `maximumVersion`. Waits for the compositor's answer.
Bound bind(wl_display *display, const wl_interface *interface, uint32_t minimumVersion, uint32_t maximumVersion);

} // namespace WaylandGlobals
