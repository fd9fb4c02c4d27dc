#pragma once

#include "deploys/DeployClient.h"
#include "deploys/DeployPlatform.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The one place where platform clients are made. Each platform's client registers a
// maker here (the app does it at start-up); a platform without a maker has no client,
// so it counts as not set up and is never polled.
class DeployClientFactory
{
public:
    // Gets the token unchanged and the field already trimmed: for Cloudflare the account
    // id, for Coolify the normalized server address (full URL text), for Vercel the
    // optional team id; none for the other platforms. Answers no client when it cannot
    // make one.
    using Maker = std::function<std::shared_ptr<const DeployClient>(const QString &token,
                                                                    const std::optional<QString> &fieldValue)>;

    void setMaker(DeployPlatform platform, Maker maker);
    [[nodiscard]] bool hasMaker(DeployPlatform platform) const { return m_makers.contains(platform); }

    // Trims the field value of white space and line breaks (empty counts as none); a
    // platform whose field is required gets no client without one, and Coolify none
    // without a usable server address. The token is passed on neither trimmed nor checked.
    [[nodiscard]] std::shared_ptr<const DeployClient> makeClient(DeployPlatform platform, const QString &token,
                                                                 const std::optional<QString> &fieldValue) const;

private:
    QHash<DeployPlatform, Maker> m_makers;
};
