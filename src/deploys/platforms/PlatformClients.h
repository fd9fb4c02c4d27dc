#pragma once

#include "deploys/DeployClientFactory.h"

// Gives `factory` a maker for every platform whose client is built, each talking to the
// platform's public API address.
namespace PlatformClients {

void registerAll(DeployClientFactory &factory);

} // namespace PlatformClients
