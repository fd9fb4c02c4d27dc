#include "platform/WindowCapture.h"

#include "platform/DisplaySession.h"

#if defined(Q_OS_LINUX)
#include "platform/linux/PortalWindowCapture.h"
#include "platform/linux/X11WindowCapture.h"
#endif

namespace {

// No picker to show: under the test harness, or where the desktop has none.
class MissingWindowCapture : public WindowCapture
{
public:
    QCoro::Task<std::unique_ptr<PickedWindow>> pickWindow(CancellationToken) override { throw WindowPickFailed(); }
    [[nodiscard]] bool excludesOwnWindows() const override { return true; }
};

} // namespace

std::unique_ptr<WindowCapture> makeWindowCapture(Facilities facilities)
{
    if (facilities == Facilities::inMemory)
        return std::make_unique<MissingWindowCapture>();
#if defined(Q_OS_LINUX)
    // On X11 Varnelo picks itself and can leave its own windows out. In a Wayland
    // session only the desktop's portal may look at the screen, under Xwayland too:
    // there the X root has no picture of its own and most windows are no X windows.
    if (!DisplaySession::isWayland(DisplaySession::Environment::current())) {
        if (auto x11 = X11WindowCapture::create())
            return x11;
    }
    return std::make_unique<PortalWindowCapture>();
#else
    return std::make_unique<MissingWindowCapture>();
#endif
}
