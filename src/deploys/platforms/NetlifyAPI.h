#pragma once

#include "deploys/DeployClient.h"
#include "deploys/DeployListCache.h"

#include <QString>
#include <QUrl>

#include <optional>

// Netlify's deploys: the site list (paged, kept five minutes), then each site's newest
// deploys, six sites at a time.
class NetlifyAPI : public DeployClient
{
public:
    // The vendor's public API origin; requests go below its "/api/v1".
    [[nodiscard]] static QUrl defaultApiBase() { return QUrl(QStringLiteral("https://api.netlify.com")); }

    explicit NetlifyAPI(QString token, QUrl apiBase = defaultApiBase(),
                        DeployListCache &cache = DeployListCache::shared());

    [[nodiscard]] QCoro::Task<QList<Deployment>> activeDeployments(CancellationToken cancel) const override;
    [[nodiscard]] QCoro::Task<std::optional<DeployOutcome>> outcome(Deployment deployment,
                                                                    CancellationToken cancel) const override;
    [[nodiscard]] QCoro::Task<QList<Deployment>> recentDeployments(CancellationToken cancel) const override;

    // At most this many pages of 100 sites are read.
    static constexpr int maxSitePages = 20;

private:
    struct Row;
    [[nodiscard]] QUrl url(const QStringList &segments, const QList<std::pair<QString, QString>> &query) const;
    [[nodiscard]] QCoro::Task<QStringList> loadSites(CancellationToken cancel) const;
    [[nodiscard]] QCoro::Task<QList<Row>> deploysPerSite(int count, CancellationToken cancel) const;
    [[nodiscard]] static std::optional<DeployOutcome> outcome(const Row &row);
    [[nodiscard]] static Deployment deployment(const Row &row, DeployPhase phase);

    QString m_token;
    QUrl m_apiBase;
    DeployListCache *m_cache;
};
