#pragma once

#include "platform/DialogAttachment.h"
#include "platform/linux/WaylandGlobals.h"

struct gtk_shell1;
struct wl_display;
struct wl_event_queue;
struct wl_surface;

// Marks a dialog modal through GNOME's shell extension (gtk_shell1) when the app runs
// natively on Wayland: the one way there to have the compositor open a window over its
// parent and keep it with it. Does nothing on X11, under another compositor, or without a
// transient parent.
class GtkShellDialogAttachment : public DialogAttachment
{
public:
    GtkShellDialogAttachment() = default;
    ~GtkShellDialogAttachment() override;
    GtkShellDialogAttachment(const GtkShellDialogAttachment &) = delete;
    GtkShellDialogAttachment &operator=(const GtkShellDialogAttachment &) = delete;

    bool attach(QWindow *dialog) override;

protected:
    // The extension's object for one surface, and how to let it go once that surface is gone.
    struct Mark {
        void *object = nullptr;
        void (*release)(void *) = nullptr;
    };
    // The dialog's connection and native surface now.
    [[nodiscard]] virtual WaylandGlobals::WindowSurface surfaceOf(QWindow *dialog) const;
    // Marks `surface` modal through the extension; none where the compositor offers none.
    virtual Mark markModal(wl_display *display, wl_surface *surface);

private:
    // Looks the extension up once per connection to the compositor; null where it is missing.
    gtk_shell1 *shell(wl_display *display);

    wl_display *m_display = nullptr;
    // The app's own queue for what it binds here, so the toolkit's dispatch never sees
    // objects it knows nothing of.
    wl_event_queue *m_queue = nullptr;
    gtk_shell1 *m_shell = nullptr;
    bool m_lookedUp = false;
};
