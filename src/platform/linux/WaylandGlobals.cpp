/*
 * Finds the Wayland display and surface behind a Qt window, and binds one global interface from
 * the compositor's registry. bind() sends its registry request on a private event queue through a
 * wrapper proxy, so the round trip dispatches only its own events and none of those on the
 * toolkit's queue. The queue is returned in Bound even when nothing was bound.
 */
#include "platform/linux/WaylandGlobals.h"

#include <QGuiApplication>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>

#include <algorithm>
#include <cstring>

namespace {

struct Lookup {
    const wl_interface *interface = nullptr;
    uint32_t minimumVersion = 0;
    uint32_t maximumVersion = 0;
    void *object = nullptr;
    uint32_t version = 0;
};

void announced(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
{
    auto *lookup = static_cast<Lookup *>(data);
    // Only the first announcement of the wanted interface at or above minimumVersion is bound; any
    // later one is skipped.
    if (lookup->object != nullptr || std::strcmp(interface, lookup->interface->name) != 0 ||
        version < lookup->minimumVersion)
        return;
    // For example, a compositor offering version 5 with maximumVersion 3 is bound at version 3.
    lookup->version = std::min(version, lookup->maximumVersion);
    lookup->object = wl_registry_bind(registry, name, lookup->interface, lookup->version);
}

// The listener needs both callbacks; a withdrawn global is not tracked.
void withdrawn(void *, wl_registry *, uint32_t) {}

const wl_registry_listener registryListener = {announced, withdrawn};

} // namespace

WaylandGlobals::WindowSurface WaylandGlobals::surfaceOf(QWindow *window)
{
    // A null handle means the window has no native window yet; the platform name is checked by
    // prefix only.
    if (window == nullptr || window->handle() == nullptr ||
        !QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return {};
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    if (native == nullptr)
        return {};
    auto *display = static_cast<wl_display *>(native->nativeResourceForIntegration("wl_display"));
    auto *surface = static_cast<wl_surface *>(native->nativeResourceForWindow("surface", window));
    if (display == nullptr || surface == nullptr)
        return {};
    return {display, surface};
}

WaylandGlobals::Bound WaylandGlobals::bind(wl_display *display, const wl_interface *interface, uint32_t minimumVersion,
                                           uint32_t maximumVersion)
{
    Bound bound;
    bound.queue = wl_display_create_queue(display);
    if (bound.queue == nullptr)
        return bound;
    // Creating the registry from a wrapper puts it on the private queue from the start, so none of
    // its events can reach the default queue first.
    auto *wrapped = static_cast<wl_display *>(wl_proxy_create_wrapper(display));
    if (wrapped == nullptr)
        return bound;
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(wrapped), bound.queue);
    wl_registry *registry = wl_display_get_registry(wrapped);
    wl_proxy_wrapper_destroy(wrapped);
    if (registry == nullptr)
        return bound;
    Lookup lookup{interface, minimumVersion, maximumVersion};
    wl_registry_add_listener(registry, &registryListener, &lookup);
    // The globals arrive in answer to the registry request; the round trip waits for them.
    const int done = wl_display_roundtrip_queue(display, bound.queue);
    wl_registry_destroy(registry);
    // A negative result means the round trip failed, and bound keeps a null object.
    if (done >= 0) {
        bound.object = lookup.object;
        bound.version = lookup.version;
    }
    return bound;
}
