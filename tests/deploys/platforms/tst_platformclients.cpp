/*
 * Checks that PlatformClients::registerAll fills a DeployClientFactory so that makeClient returns
 * the matching API class for each DeployPlatform, given a token and an optional extra field. The
 * test also checks which field values make the factory return an empty pointer.
 */
#include "deploys/platforms/CloudflarePagesAPI.h"
#include "deploys/platforms/CoolifyAPI.h"
#include "deploys/platforms/DigitalOceanAPI.h"
#include "deploys/platforms/HerokuAPI.h"
#include "deploys/platforms/NetlifyAPI.h"
#include "deploys/platforms/PlatformClients.h"
#include "deploys/platforms/RailwayAPI.h"
#include "deploys/platforms/RenderAPI.h"
#include "deploys/platforms/VercelAPI.h"
#include "support/TestMain.h"

class TestPlatformClients : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyPlatformHasItsClient()
    {
        DeployClientFactory factory;
        PlatformClients::registerAll(factory);
        // Every client gets the same token; only the optional per-platform field changes, and it
        // defaults to none.
        const auto make = [&factory](DeployPlatform platform, std::optional<QString> field = std::nullopt) {
            return factory.makeClient(platform, QStringLiteral("token"), field);
        };
        QVERIFY(dynamic_cast<const VercelAPI *>(make(DeployPlatform::vercel).get()));
        // A team field with spaces around it is still accepted for Vercel.
        QVERIFY(dynamic_cast<const VercelAPI *>(make(DeployPlatform::vercel, QStringLiteral(" team_1 ")).get()));
        QVERIFY(dynamic_cast<const NetlifyAPI *>(make(DeployPlatform::netlify).get()));
        QVERIFY(dynamic_cast<const RailwayAPI *>(make(DeployPlatform::railway).get()));
        QVERIFY(dynamic_cast<const RenderAPI *>(make(DeployPlatform::render).get()));
        QVERIFY(dynamic_cast<const DigitalOceanAPI *>(make(DeployPlatform::digitalOcean).get()));
        QVERIFY(dynamic_cast<const HerokuAPI *>(make(DeployPlatform::heroku).get()));
        QVERIFY(dynamic_cast<const CloudflarePagesAPI *>(
            make(DeployPlatform::cloudflarePages, QStringLiteral("acc")).get()));
        // An account field with only whitespace gives no Cloudflare Pages client, so the check is
        // on the trimmed value and not just on presence.
        QVERIFY(!make(DeployPlatform::cloudflarePages, QStringLiteral("  ")));
        QVERIFY(dynamic_cast<const CoolifyAPI *>(
            make(DeployPlatform::coolify, QStringLiteral("coolify.example.org")).get()));
        // Coolify needs its field: a bare host name works, but a value with an http scheme and a
        // missing field both give no client.
        QVERIFY(!make(DeployPlatform::coolify, QStringLiteral("http://203.0.113.7")));
        QVERIFY(!make(DeployPlatform::coolify));
    }
};

VARNELO_TEST_MAIN(TestPlatformClients)
#include "tst_platformclients.moc"
