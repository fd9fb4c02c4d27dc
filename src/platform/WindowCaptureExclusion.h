#pragma once

#include <memory>

class QWindow;

// Keeping a window out of screenshots, screen recordings and shared screens while it
// shows secrets. The window's sharing type is set either way, so what was asked for is
// known; whether a desktop honours it is isEnforced(). Linux has no such facility: its
// implementation keeps the setting and says it is not enforced.
class WindowCaptureExclusion
{
public:
    enum class SharingType {
        none,     // left out of captures
        readOnly, // captured as usual
    };

    virtual ~WindowCaptureExclusion() = default;

    [[nodiscard]] virtual bool isEnforced() const = 0;
    virtual void setSharingType(QWindow &window, SharingType type) = 0;
    // What was last set on the window; readOnly for one never set.
    [[nodiscard]] virtual SharingType sharingType(const QWindow &window) const = 0;

    // The one implementation of this desktop, for the life of the process.
    [[nodiscard]] static WindowCaptureExclusion &system();
};
