#include "deploys/platforms/PlatformClients.h"

#include "deploys/platforms/VercelAPI.h"

namespace PlatformClients {

void registerAll(DeployClientFactory &factory)
{
    factory.setMaker(DeployPlatform::vercel, [](const QString &token, const std::optional<QString> &teamID) {
        return std::make_shared<const VercelAPI>(token, teamID);
    });
}

} // namespace PlatformClients
