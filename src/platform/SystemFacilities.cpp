#include "platform/SystemFacilities.h"

#if defined(Q_OS_LINUX)
#include "platform/linux/FreedesktopScreenSaver.h"
#include "platform/linux/FreedesktopSleepInhibitor.h"
#include "platform/linux/PulseMicrophone.h"
#include "platform/linux/XdgTrash.h"
#else
// The macOS build needs its IOKit power assertion, its CoreAudio microphone and the
// running-applications check of the screen saver, which are framework calls.
#error "The system switch facilities are implemented for Linux only"
#endif

std::unique_ptr<DisplaySleepInhibitor> SystemFacilities::makeDisplaySleepInhibitor()
{
    return std::make_unique<FreedesktopSleepInhibitor>();
}

std::unique_ptr<ScreenSaverControl> SystemFacilities::makeScreenSaverControl()
{
    return std::make_unique<FreedesktopScreenSaver>();
}

std::unique_ptr<TrashFolder> SystemFacilities::makeTrashFolder()
{
    return std::make_unique<XdgTrash>();
}

std::unique_ptr<DefaultMicrophone> SystemFacilities::makeDefaultMicrophone()
{
    return std::make_unique<PulseMicrophone>();
}
