/*
 * Registers one maker per platform with the factory, each taking a token and an optional extra
 * field and returning a shared const client. Vercel passes the field on as its team id, Cloudflare
 * Pages and Coolify require it and return no client without it, and the others ignore it.
 */
#include "deploys/platforms/PlatformClients.h"

#include "deploys/platforms/CloudflarePagesAPI.h"
#include "deploys/platforms/CoolifyAPI.h"
#include "deploys/platforms/DigitalOceanAPI.h"
#include "deploys/platforms/HerokuAPI.h"
#include "deploys/platforms/NetlifyAPI.h"
#include "deploys/platforms/RailwayAPI.h"
#include "deploys/platforms/RenderAPI.h"
#include "deploys/platforms/VercelAPI.h"

namespace PlatformClients {

void registerAll(DeployClientFactory &factory)
{
    factory.setMaker(DeployPlatform::vercel, [](const QString &token, const std::optional<QString> &teamID) {
        return std::make_shared<const VercelAPI>(token, teamID);
    });
    factory.setMaker(DeployPlatform::netlify, [](const QString &token, const std::optional<QString> &) {
        return std::make_shared<const NetlifyAPI>(token);
    });
    // The explicit return type lets the lambda return both nullptr and a CloudflarePagesAPI
    // pointer, two types that return type deduction would reject.
    factory.setMaker(
        DeployPlatform::cloudflarePages,
        [](const QString &token, const std::optional<QString> &accountID) -> std::shared_ptr<const DeployClient> {
            if (!accountID)
                return nullptr;
            return std::make_shared<const CloudflarePagesAPI>(token, *accountID);
        });
    factory.setMaker(DeployPlatform::railway, [](const QString &token, const std::optional<QString> &) {
        return std::make_shared<const RailwayAPI>(token);
    });
    factory.setMaker(DeployPlatform::render, [](const QString &token, const std::optional<QString> &) {
        return std::make_shared<const RenderAPI>(token);
    });
    factory.setMaker(DeployPlatform::digitalOcean, [](const QString &token, const std::optional<QString> &) {
        return std::make_shared<const DigitalOceanAPI>(token);
    });
    factory.setMaker(DeployPlatform::heroku, [](const QString &token, const std::optional<QString> &) {
        return std::make_shared<const HerokuAPI>(token);
    });
    // The factory hands Coolify's maker the normalized server address as its field.
    factory.setMaker(
        DeployPlatform::coolify,
        [](const QString &token, const std::optional<QString> &baseURL) -> std::shared_ptr<const DeployClient> {
            // Without an address no client is made; otherwise the text is used as the client's
            // base URL.
            if (!baseURL)
                return nullptr;
            return std::make_shared<const CoolifyAPI>(QUrl(*baseURL), token);
        });
}

} // namespace PlatformClients
