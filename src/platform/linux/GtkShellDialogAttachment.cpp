#include "platform/linux/GtkShellDialogAttachment.h"

#include <QGuiApplication>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>

// Generated from linux/protocols/gtk-shell.xml at build time.
#include <gtk-shell-client-protocol.h>

#include <algorithm>
#include <cstring>

namespace {

// The first version holds the one request used here, and every compositor that offers the
// extension offers it.
constexpr uint32_t kShellVersion = 1;

// The dynamic property that keeps, per window, the native surface already marked: the
// compositor refuses a second extension object for one surface (a fatal protocol error).
constexpr const char *kMarkedSurface = "_varnelo_gtk_surface_marked";

struct Lookup {
    gtk_shell1 *shell = nullptr;
};

void announced(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
{
    auto *lookup = static_cast<Lookup *>(data);
    if (lookup->shell != nullptr || std::strcmp(interface, gtk_shell1_interface.name) != 0 || version < 1)
        return;
    lookup->shell = static_cast<gtk_shell1 *>(
        wl_registry_bind(registry, name, &gtk_shell1_interface, std::min(version, kShellVersion)));
}

void withdrawn(void *, wl_registry *, uint32_t) {}

const wl_registry_listener registryListener = {announced, withdrawn};

} // namespace

// What was bound is left to the connection: the one made by the factory lives as long as the
// app, and the toolkit's connection may be gone before it (with everything bound on it).
GtkShellDialogAttachment::~GtkShellDialogAttachment() = default;

gtk_shell1 *GtkShellDialogAttachment::shell(wl_display *display)
{
    if (m_lookedUp && display == m_display)
        return m_shell;
    m_lookedUp = true;
    m_display = display;
    m_shell = nullptr;
    m_queue = wl_display_create_queue(display);
    if (m_queue == nullptr)
        return nullptr;
    auto *wrapped = static_cast<wl_display *>(wl_proxy_create_wrapper(display));
    if (wrapped == nullptr)
        return nullptr;
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(wrapped), m_queue);
    wl_registry *registry = wl_display_get_registry(wrapped);
    wl_proxy_wrapper_destroy(wrapped);
    if (registry == nullptr)
        return nullptr;
    Lookup lookup;
    wl_registry_add_listener(registry, &registryListener, &lookup);
    // The globals arrive in answer to the registry request; the round trip waits for them.
    const int done = wl_display_roundtrip_queue(display, m_queue);
    wl_registry_destroy(registry);
    if (done < 0)
        return nullptr;
    m_shell = lookup.shell;
    return m_shell;
}

bool GtkShellDialogAttachment::attach(QWindow *dialog)
{
    if (dialog == nullptr || dialog->transientParent() == nullptr || dialog->handle() == nullptr)
        return false;
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return false;
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    if (native == nullptr)
        return false;
    auto *display = static_cast<wl_display *>(native->nativeResourceForIntegration("wl_display"));
    auto *surface = static_cast<wl_surface *>(native->nativeResourceForWindow("surface", dialog));
    if (display == nullptr || surface == nullptr)
        return false;
    const auto surfaceId = static_cast<qulonglong>(reinterpret_cast<quintptr>(surface));
    if (dialog->property(kMarkedSurface).toULongLong() == surfaceId)
        return true;
    gtk_shell1 *extension = shell(display);
    if (extension == nullptr)
        return false;
    // Drops what the compositor told of earlier dialogs, which nothing here reads.
    wl_display_dispatch_queue_pending(display, m_queue);
    gtk_surface1 *marked = gtk_shell1_get_gtk_surface(extension, surface);
    if (marked == nullptr)
        return false;
    gtk_surface1_set_modal(marked);
    // The request is on its way with the dialog's own; the compositor keeps the mark for as
    // long as the surface lives, so the object is let go on this side.
    gtk_surface1_destroy(marked);
    dialog->setProperty(kMarkedSurface, surfaceId);
    wl_display_flush(display);
    return true;
}
