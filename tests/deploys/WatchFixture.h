/*
 * Builds a DeployWatchState over in-process collaborators and a LocalHttpServer, where every
 * platform's client is a ServerClient whose base URL is the server address plus that platform's
 * stored value. The constructor fills the factory with one maker per platform before creating the
 * state. connect seeds cached tokens without touching the keychain, and path and requestsTo let a
 * test count the requests one platform's client made. Every URL the state asks to open is
 * collected in opened.
 */
#pragma once

#include "ServerClient.h"
#include "core/ChangeNotifications.h"
#include "core/KeychainStore.h"
#include "deploys/DeployWatchState.h"
#include "platform/Preferences.h"
#include "platform/memory/InMemoryLocalNotifications.h"
#include "platform/memory/InMemorySecretStore.h"
#include "support/FakeClock.h"
#include "support/LocalHttpServer.h"

#include <QList>
#include <QUrl>

#include <memory>

// A watch state over real HTTP to a local server standing in for the platforms: each
// platform's client asks "<server>/<stored value>/…" (see ServerClient).
// Notices go to `notices` when given, else to the in-memory `notifications`.
struct WatchFixture {
    // With a store passed in, secrets stays null and keychain wraps that store; otherwise the
    // fixture owns an InMemorySecretStore. This relies on secrets being declared before keychain,
    // so it is initialised first.
    explicit WatchFixture(SecretStore *secretStore = nullptr, LocalNotifications *notices = nullptr)
        : secrets(secretStore ? nullptr : new InMemorySecretStore)
        , keychain(secretStore ? *secretStore : *secrets)
    {
        for (DeployPlatform platform : DeployPlatforms::all()) {
            // The maker captures this and reads server and withReleases each time a client is
            // made, not now, so setting withReleases after construction still applies to later
            // clients; the second maker argument is ignored.
            factory.setMaker(platform, [this, platform](const QString &token, const std::optional<QString> &) {
                return std::make_shared<ServerClient>(
                    platform, server.url(QLatin1Char('/') + DeployPlatforms::storedValue(platform)), token,
                    withReleases);
            });
        }
        // A given notices object replaces the in-memory notifications; the last argument appends
        // every URL passed to it to opened.
        state = std::make_unique<DeployWatchState>(preferences, keychain, notices ? *notices : notifications, changes,
                                                   clock, factory, [this](const QUrl &url) { opened.append(url); });
    }

    // Tokens as if already read from the keychain.
    void connect(std::initializer_list<DeployPlatform> platforms)
    {
        // Each token is token- followed by the platform's stored value.
        for (DeployPlatform platform : platforms)
            state->setCachedToken(QStringLiteral("token-") + DeployPlatforms::storedValue(platform), platform);
    }
    QString path(DeployPlatform platform, const QString &rest) const
    {
        // Builds the server path a platform's client requests: path(p, "/active") is "/" plus p's
        // stored value plus "/active", matching the base URL the maker sets.
        return QLatin1Char('/') + DeployPlatforms::storedValue(platform) + rest;
    }
    qsizetype requestsTo(const QString &path) const
    {
        qsizetype count = 0;
        // Compares paths only, so requests that differ in query still count together, and every
        // request the server has recorded is included.
        for (const auto &request : server.requests()) {
            if (request.path() == path)
                ++count;
        }
        return count;
    }

    LocalHttpServer server;
    FakeClock clock;
    Preferences preferences;
    std::unique_ptr<InMemorySecretStore> secrets;
    KeychainStore keychain;
    InMemoryLocalNotifications notifications;
    ChangeNotifications changes;
    DeployClientFactory factory;
    // Read by each maker when a client is made; it must be true when a client is made for that
    // client to query /releases.
    bool withReleases = false;
    QList<QUrl> opened;
    // Declared last so it is destroyed first, while the preferences, keychain, clock and factory
    // it was given still exist.
    std::unique_ptr<DeployWatchState> state;
};
