#pragma once

#include "platform/Cancellation.h"
#include "platform/Facilities.h"

#include <QCoroTask>
#include <QImage>

#include <exception>
#include <memory>

// The picker could not be shown, or gave up. Carries no text: its caller words it.
class WindowPickFailed : public std::exception
{
public:
    [[nodiscard]] const char *what() const noexcept override { return "window picker failed"; }
};

// One window the user picked; captures it as it looks now.
class PickedWindow
{
public:
    virtual ~PickedWindow() = default;
    // One still image of the window. Throws std::exception when the capture fails.
    virtual QCoro::Task<QImage> capture() = 0;
};

// Lets the user pick one window on screen and captures it once, for reading the QR
// code it shows. Nothing records video or keeps images. Main thread.
class WindowCapture
{
public:
    virtual ~WindowCapture() = default;

    // Shows the desktop's picker until the user picks a window or closes it. Throws
    // CancelledError when the user closes it or `cancel` fires (the picker is gone by
    // then), WindowPickFailed when it cannot be shown.
    virtual QCoro::Task<std::unique_ptr<PickedWindow>> pickWindow(CancellationToken cancel) = 0;

    // Whether the application's own windows are kept out of the choice. A desktop
    // whose picker cannot leave them out says so here rather than pretend.
    [[nodiscard]] virtual bool excludesOwnWindows() const = 0;
};

// The desktop's window capture: a window pick in an X11 session, the screenshot portal
// in a Wayland session (whether Qt runs on Xwayland or natively) and wherever there is no
// X server; under the test harness, or off Linux, one whose picker fails to start.
[[nodiscard]] std::unique_ptr<WindowCapture> makeWindowCapture(Facilities facilities);
