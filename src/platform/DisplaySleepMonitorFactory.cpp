#include "platform/DisplaySleepMonitor.h"

#include "platform/linux/Logging.h"
#include "platform/linux/X11DisplaySleepMonitor.h"

namespace {

class MissingDisplaySleepMonitor : public DisplaySleepMonitor
{
public:
    [[nodiscard]] bool isAvailable() const override { return false; }
    void start() override {}
    void stop() override {}
};

} // namespace

std::unique_ptr<DisplaySleepMonitor> DisplaySleepMonitor::create()
{
    if (auto x11 = X11DisplaySleepMonitor::create())
        return x11;
    // Said once: a desktop that hides its displays' power does so for the whole run.
    static bool told = false;
    if (!told) {
        told = true;
        qCDebug(lcDisplaySleep, "Display sleep cannot be seen here (no X11 connection with DPMS)");
    }
    return std::make_unique<MissingDisplaySleepMonitor>();
}
