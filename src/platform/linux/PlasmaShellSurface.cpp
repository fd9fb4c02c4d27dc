#include "platform/linux/PlasmaShellSurface.h"

#include "platform/linux/SurfaceAsks.h"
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

// Per window: the extension's object for its surface now, kept for as long as that surface
// lives so KWin keeps what was asked; and the position asked of every surface it has.
const QString kAsked = QStringLiteral("_varnelo_plasma_surface");
constexpr const char *kPosition = "_varnelo_plasma_position";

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

void askPositionOf(org_kde_plasma_surface *asked, QWindow *window)
{
    const QVariant position = window->property(kPosition);
    if (position.isValid()) {
        const QPoint at = position.toPoint();
        org_kde_plasma_surface_set_position(asked, at.x(), at.y());
    }
}

// The extension's object for `window`'s surface now, made the first time it is asked for
// that surface, with the position the window asks; none off KWin or before the window is
// shown.
struct Asked {
    wl_display *display = nullptr;
    org_kde_plasma_surface *object = nullptr;
    // Made by this call: the surface is new.
    bool made = false;
};
Asked surfaceObject(QWindow *window)
{
    const auto [display, surface] = WaylandGlobals::surfaceOf(window);
    if (surface == nullptr)
        return {};
    SurfaceAsks *asks = SurfaceAsks::of(window, kAsked);
    if (void *kept = asks->objectFor(surface))
        return {display, static_cast<org_kde_plasma_surface *>(kept), false};
    const WaylandGlobals::Bound &shell = shellOn(display);
    if (shell.object == nullptr)
        return {};
    wl_display_dispatch_queue_pending(display, shell.queue);
    org_kde_plasma_surface *asked =
        org_kde_plasma_shell_get_surface(static_cast<org_kde_plasma_shell *>(shell.object), surface);
    if (asked == nullptr)
        return {};
    // Let go once the surface is gone (the window hidden): KWin forgets it with the surface.
    asks->keep(surface, asked,
               [](void *object) { org_kde_plasma_surface_destroy(static_cast<org_kde_plasma_surface *>(object)); });
    askPositionOf(asked, window);
    return {display, asked, true};
}

} // namespace

bool PlasmaShellSurface::keepOutOfTaskList(QWindow *window)
{
    const Asked asked = surfaceObject(window);
    if (asked.object == nullptr)
        return false;
    if (!asked.made)
        return true;
    org_kde_plasma_surface_set_skip_taskbar(asked.object, 1);
    if (shellOn(asked.display).version >= kSwitcherVersion)
        org_kde_plasma_surface_set_skip_switcher(asked.object, 1);
    wl_display_flush(asked.display);
    return true;
}

bool PlasmaShellSurface::askPosition(QWindow *window, std::optional<QPoint> position)
{
    if (window == nullptr)
        return false;
    const QVariant before = window->property(kPosition);
    window->setProperty(kPosition, position ? QVariant(*position) : QVariant());
    const auto [display, surface] = WaylandGlobals::surfaceOf(window);
    if (surface == nullptr)
        return false;
    auto *asked = static_cast<org_kde_plasma_surface *>(SurfaceAsks::of(window, kAsked)->objectFor(surface));
    if (asked == nullptr)
        return false;
    // A surface told a position keeps it; asking for none leaves the window where it is.
    if (position && window->property(kPosition) != before) {
        askPositionOf(asked, window);
        wl_display_flush(display);
    }
    return true;
}
