#pragma once

#include "platform/DefaultMicrophone.h"
#include "platform/DisplaySleepInhibitor.h"
#include "platform/ScreenSaverControl.h"
#include "platform/TrashFolder.h"

#include <memory>

// The platform's implementations of the facilities behind the system switches, chosen
// when the application is built.
namespace SystemFacilities {

[[nodiscard]] std::unique_ptr<DisplaySleepInhibitor> makeDisplaySleepInhibitor();
[[nodiscard]] std::unique_ptr<ScreenSaverControl> makeScreenSaverControl();
[[nodiscard]] std::unique_ptr<TrashFolder> makeTrashFolder();
[[nodiscard]] std::unique_ptr<DefaultMicrophone> makeDefaultMicrophone();

} // namespace SystemFacilities
