#include "platform/linux/GtkShellDialogAttachment.h"

#include "platform/linux/SurfaceAsks.h"

#include <QWindow>

#include <wayland-client.h>

// Generated from linux/protocols/gtk-shell.xml at build time.
#include <gtk-shell-client-protocol.h>

namespace {

// The first version holds the one request used here, and every compositor that offers the
// extension offers it.
constexpr uint32_t kShellVersion = 1;

// Per window, the extension's object for the native surface already marked: the compositor
// refuses a second one for the same surface (a fatal protocol error), while each new surface
// the window gets (one each time it is shown, perhaps where a destroyed one lay) is marked.
const QString kMarked = QStringLiteral("_varnelo_gtk_surface");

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
    const WaylandGlobals::Bound bound =
        WaylandGlobals::bind(display, &gtk_shell1_interface, kShellVersion, kShellVersion);
    m_queue = bound.queue;
    m_shell = static_cast<gtk_shell1 *>(bound.object);
    return m_shell;
}

bool GtkShellDialogAttachment::attach(QWindow *dialog)
{
    if (dialog == nullptr || dialog->transientParent() == nullptr)
        return false;
    const auto [display, surface] = surfaceOf(dialog);
    if (surface == nullptr)
        return false;
    SurfaceAsks *asks = SurfaceAsks::of(dialog, kMarked);
    if (asks->objectFor(surface) != nullptr)
        return true;
    const Mark mark = markModal(display, surface);
    if (mark.object == nullptr)
        return false;
    asks->keep(surface, mark.object, mark.release);
    return true;
}

WaylandGlobals::WindowSurface GtkShellDialogAttachment::surfaceOf(QWindow *dialog) const
{
    return WaylandGlobals::surfaceOf(dialog);
}

GtkShellDialogAttachment::Mark GtkShellDialogAttachment::markModal(wl_display *display, wl_surface *surface)
{
    gtk_shell1 *extension = shell(display);
    if (extension == nullptr)
        return {};
    // Drops what the compositor told of earlier dialogs, which nothing here reads.
    wl_display_dispatch_queue_pending(display, m_queue);
    gtk_surface1 *marked = gtk_shell1_get_gtk_surface(extension, surface);
    if (marked == nullptr)
        return {};
    gtk_surface1_set_modal(marked);
    wl_display_flush(display);
    // The compositor keeps the mark, and its object, for as long as the surface lives (this
    // version has no request that ends it); this side lets its proxy go with the surface.
    return {marked, [](void *object) { gtk_surface1_destroy(static_cast<gtk_surface1 *>(object)); }};
}
