#include "platform/linux/PlasmaShellSurface.h"

#include <QGuiApplication>
#include <QVariant>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>

// Generated from Plasma's protocol description at build time.
#include <plasma-shell-client-protocol.h>

#include <algorithm>
#include <cstring>

namespace {

// Leaving the task manager came with version 2, the window switcher with version 5.
constexpr uint32_t kTaskbarVersion = 2;
constexpr uint32_t kSwitcherVersion = 5;

// Per window: the native surface last asked for, and the extension's object for it, kept
// for as long as that surface lives so KWin keeps what was asked.
constexpr const char *kAskedSurface = "_varnelo_plasma_surface";
constexpr const char *kAskedObject = "_varnelo_plasma_surface_object";

struct Lookup {
    org_kde_plasma_shell *shell = nullptr;
    uint32_t version = 0;
};

void announced(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
{
    auto *lookup = static_cast<Lookup *>(data);
    if (lookup->shell != nullptr || std::strcmp(interface, org_kde_plasma_shell_interface.name) != 0 ||
        version < kTaskbarVersion)
        return;
    lookup->version = std::min(version, kSwitcherVersion);
    lookup->shell = static_cast<org_kde_plasma_shell *>(
        wl_registry_bind(registry, name, &org_kde_plasma_shell_interface, lookup->version));
}

void withdrawn(void *, wl_registry *, uint32_t) {}

const wl_registry_listener registryListener = {announced, withdrawn};

// The extension on the toolkit's connection, looked up once per connection. What was bound
// is left to the connection, which may be gone before the app's statics.
struct Shell {
    wl_display *display = nullptr;
    wl_event_queue *queue = nullptr;
    org_kde_plasma_shell *shell = nullptr;
    uint32_t version = 0;
};

Shell &shellOn(wl_display *display)
{
    static Shell known;
    if (known.display == display)
        return known;
    known = Shell{display, wl_display_create_queue(display), nullptr, 0};
    if (known.queue == nullptr)
        return known;
    // On a queue of the app's own, so the toolkit's dispatch never sees objects it knows
    // nothing of.
    auto *wrapped = static_cast<wl_display *>(wl_proxy_create_wrapper(display));
    if (wrapped == nullptr)
        return known;
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(wrapped), known.queue);
    wl_registry *registry = wl_display_get_registry(wrapped);
    wl_proxy_wrapper_destroy(wrapped);
    if (registry == nullptr)
        return known;
    Lookup lookup;
    wl_registry_add_listener(registry, &registryListener, &lookup);
    // The globals arrive in answer to the registry request; the round trip waits for them.
    const int done = wl_display_roundtrip_queue(display, known.queue);
    wl_registry_destroy(registry);
    if (done >= 0) {
        known.shell = lookup.shell;
        known.version = lookup.version;
    }
    return known;
}

} // namespace

bool PlasmaShellSurface::keepOutOfTaskList(QWindow *window)
{
    if (window == nullptr || window->handle() == nullptr ||
        !QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return false;
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    if (native == nullptr)
        return false;
    auto *display = static_cast<wl_display *>(native->nativeResourceForIntegration("wl_display"));
    auto *surface = static_cast<wl_surface *>(native->nativeResourceForWindow("surface", window));
    if (display == nullptr || surface == nullptr)
        return false;
    const auto surfaceId = static_cast<qulonglong>(reinterpret_cast<quintptr>(surface));
    if (window->property(kAskedSurface).toULongLong() == surfaceId)
        return true;
    Shell &shell = shellOn(display);
    if (shell.shell == nullptr)
        return false;
    wl_display_dispatch_queue_pending(display, shell.queue);
    // The object for a surface the toolkit has since destroyed (the window was hidden).
    if (const auto earlier = window->property(kAskedObject).toULongLong())
        org_kde_plasma_surface_destroy(reinterpret_cast<org_kde_plasma_surface *>(quintptr(earlier)));
    org_kde_plasma_surface *asked = org_kde_plasma_shell_get_surface(shell.shell, surface);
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
