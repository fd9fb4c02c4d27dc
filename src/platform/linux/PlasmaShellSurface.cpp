#include "platform/linux/PlasmaShellSurface.h"

#include "platform/linux/WaylandGlobals.h"

#include <QVariant>
#include <QWindow>

#include <wayland-client.h>

// Generated from Plasma's protocol description at build time.
#include <plasma-shell-client-protocol.h>

namespace {

// Leaving the task manager came with version 2, the window switcher with version 5.
constexpr uint32_t kTaskbarVersion = 2;
constexpr uint32_t kSwitcherVersion = 5;

// Per window: the native surface last asked for, and the extension's object for it, kept
// for as long as that surface lives so KWin keeps what was asked.
constexpr const char *kAskedSurface = "_varnelo_plasma_surface";
constexpr const char *kAskedObject = "_varnelo_plasma_surface_object";

// The extension on the toolkit's connection, looked up once per connection.
const WaylandGlobals::Bound &shellOn(wl_display *display)
{
    static wl_display *lookedUpOn = nullptr;
    static WaylandGlobals::Bound known;
    if (lookedUpOn != display) {
        lookedUpOn = display;
        known = WaylandGlobals::bind(display, &org_kde_plasma_shell_interface, kTaskbarVersion, kSwitcherVersion);
    }
    return known;
}

} // namespace

bool PlasmaShellSurface::keepOutOfTaskList(QWindow *window)
{
    const auto [display, surface] = WaylandGlobals::surfaceOf(window);
    if (surface == nullptr)
        return false;
    const auto surfaceId = static_cast<qulonglong>(reinterpret_cast<quintptr>(surface));
    if (window->property(kAskedSurface).toULongLong() == surfaceId)
        return true;
    const WaylandGlobals::Bound &shell = shellOn(display);
    if (shell.object == nullptr)
        return false;
    wl_display_dispatch_queue_pending(display, shell.queue);
    // The object for a surface the toolkit has since destroyed (the window was hidden).
    if (const auto earlier = window->property(kAskedObject).toULongLong())
        org_kde_plasma_surface_destroy(reinterpret_cast<org_kde_plasma_surface *>(quintptr(earlier)));
    org_kde_plasma_surface *asked =
        org_kde_plasma_shell_get_surface(static_cast<org_kde_plasma_shell *>(shell.object), surface);
    if (asked == nullptr)
        return false;
    org_kde_plasma_surface_set_skip_taskbar(asked, 1);
    if (shell.version >= kSwitcherVersion)
        org_kde_plasma_surface_set_skip_switcher(asked, 1);
    window->setProperty(kAskedSurface, surfaceId);
    window->setProperty(kAskedObject, static_cast<qulonglong>(reinterpret_cast<quintptr>(asked)));
    wl_display_flush(display);
    return true;
}
