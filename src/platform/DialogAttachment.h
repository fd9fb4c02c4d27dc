#pragma once

#include <memory>

class QWindow;

// Ties a dialog to the window it belongs to in the desktop's own eyes, beyond its transient
// parent: a compositor that places every window itself (GNOME's) puts a window over its
// parent only when it knows the window is a dialog that holds that parent, and otherwise
// opens it where it opens any new window.
class DialogAttachment
{
public:
    virtual ~DialogAttachment() = default;

    // Has the desktop place `dialog` over its transient parent and keep it there. Call once
    // the dialog is shown (its native window then exists) and before control goes back to the
    // event loop, so the desktop knows before it first puts the dialog on screen. False where
    // the desktop has no such notion (X11 has its own window types, and a compositor without
    // the extension places dialogs by their parent alone), where `dialog` has no transient
    // parent, or where its native window does not exist.
    virtual bool attach(QWindow *dialog) = 0;
};

// The desktop's own: through GNOME's shell extension where the app runs natively on Wayland.
[[nodiscard]] std::shared_ptr<DialogAttachment> makeDesktopDialogAttachment();
