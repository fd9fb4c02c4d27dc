/*
 * Hands every caller one shared GtkShellDialogAttachment, made on the first call and kept for the
 * process.
 */
#include "platform/DialogAttachment.h"

#include "platform/linux/GtkShellDialogAttachment.h"

std::shared_ptr<DialogAttachment> makeDesktopDialogAttachment()
{
    static const auto shared = std::make_shared<GtkShellDialogAttachment>();
    return shared;
}
