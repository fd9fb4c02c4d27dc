#pragma once

#include "deploys/DeployClient.h"
#include "deploys/DeployListCache.h"

#include <QString>
#include <QUrl>

#include <optional>

// The user's own Coolify server: its running deployments in one request; the history
// from the application list (kept five minutes per token and server), six at a time.
class CoolifyAPI : public DeployClient
{
public:
    // `baseURL` is the server address as CoolifyAddress::normalizedBaseUrl made it.
    CoolifyAPI(QUrl baseURL, QString token, DeployListCache &cache = DeployListCache::shared());

    [[nodiscard]] QCoro::Task<QList<Deployment>> activeDeployments(CancellationToken cancel) const override;
    [[nodiscard]] QCoro::Task<std::optional<DeployOutcome>> outcome(Deployment deployment,
                                                                    CancellationToken cancel) const override;
    [[nodiscard]] QCoro::Task<QList<Deployment>> recentDeployments(CancellationToken cancel) const override;

    [[nodiscard]] static std::optional<DeployOutcome> outcome(const QString &status);

    struct Row;

private:
    [[nodiscard]] QUrl url(const QStringList &segments) const;
    [[nodiscard]] static Deployment deployment(const Row &row, const QUrl &baseURL, DeployPhase phase);

    QUrl m_baseURL;
    QString m_token;
    DeployListCache *m_cache;
};
