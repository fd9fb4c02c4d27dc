#include "platform/linux/GtkShellDialogAttachment.h"

#include "platform/linux/WaylandGlobals.h"

#include <QVariant>
#include <QWindow>

#include <wayland-client.h>

// Generated from linux/protocols/gtk-shell.xml at build time.
#include <gtk-shell-client-protocol.h>

namespace {

// The first version holds the one request used here, and every compositor that offers the
// extension offers it.
constexpr uint32_t kShellVersion = 1;

// The dynamic property that keeps, per window, the native surface already marked: the
// compositor refuses a second extension object for one surface (a fatal protocol error).
constexpr const char *kMarkedSurface = "_varnelo_gtk_surface_marked";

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
    const auto [display, surface] = WaylandGlobals::surfaceOf(dialog);
    if (surface == nullptr)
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
