/*
 * Returns a new shared network platform for the build's target: the macOS one when Q_OS_MACOS is
 * defined, the Linux one otherwise.
 */
#include "platform/NetworkPlatform.h"

#if defined(Q_OS_MACOS)
#include "platform/mac/MacNetworkPlatform.h"
#else
#include "platform/linux/LinuxNetworkPlatform.h"
#endif

std::shared_ptr<NetworkPlatform> makeNetworkPlatform()
{
#if defined(Q_OS_MACOS)
    return std::make_shared<MacNetworkPlatform>();
#else
    return std::make_shared<LinuxNetworkPlatform>();
#endif
}
