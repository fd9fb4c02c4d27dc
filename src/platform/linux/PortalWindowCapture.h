#pragma once

#include "platform/WindowCapture.h"

// The desktop's screenshot portal (org.freedesktop.portal.Screenshot), asked to be
// interactive so that the user chooses what to capture; the portal picks and captures
// in one step. Its chooser cannot be told to leave Varnelo's windows out.
class PortalWindowCapture : public WindowCapture
{
public:
    QCoro::Task<std::unique_ptr<PickedWindow>> pickWindow(CancellationToken cancel) override;
    [[nodiscard]] bool excludesOwnWindows() const override { return false; }
};
