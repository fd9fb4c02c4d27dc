#include "platform/WindowCaptureExclusion.h"

#include <QVariant>
#include <QWindow>

namespace {

const char *const kSharingTypeProperty = "varneloSharingType";

// Nothing on Linux keeps one window out of a capture (X11 has no such notion, and the
// Wayland portals capture what they are asked to). The type is kept on the window only.
class UnenforcedWindowCaptureExclusion : public WindowCaptureExclusion
{
public:
    [[nodiscard]] bool isEnforced() const override { return false; }

    void setSharingType(QWindow &window, SharingType type) override
    {
        window.setProperty(kSharingTypeProperty, type == SharingType::none ? 0 : 1);
    }

    [[nodiscard]] SharingType sharingType(const QWindow &window) const override
    {
        return window.property(kSharingTypeProperty).toInt() == 0 && window.property(kSharingTypeProperty).isValid()
                   ? SharingType::none
                   : SharingType::readOnly;
    }
};

} // namespace

WindowCaptureExclusion &WindowCaptureExclusion::system()
{
    static UnenforcedWindowCaptureExclusion exclusion;
    return exclusion;
}
