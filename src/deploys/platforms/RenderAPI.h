/*
 * Declares the Render client: the three DeployClient entry points, a status-to-outcome mapping,
 * and the private helpers that page through services and read each service's deploys.
 */
#pragma once

#include "deploys/DeployClient.h"
#include "deploys/DeployListCache.h"

#include <QString>
#include <QUrl>

#include <optional>

// Render's deploys: the service list (cursor-paged, kept five minutes), then each
// service's newest deploys, six services at a time.
class RenderAPI : public DeployClient
{
public:
    // The vendor's public API origin; requests go below its "/v1".
    [[nodiscard]] static QUrl defaultApiBase() { return QUrl(QStringLiteral("https://api.render.com")); }

    // Only the address of the cache is kept, so the cache passed in must outlive the client. By
    // default, every client uses the shared one.
    explicit RenderAPI(QString token, QUrl apiBase = defaultApiBase(),
                       DeployListCache &cache = DeployListCache::shared());

    [[nodiscard]] QCoro::Task<QList<Deployment>> activeDeployments(CancellationToken cancel) const override;
    [[nodiscard]] QCoro::Task<std::optional<DeployOutcome>> outcome(Deployment deployment,
                                                                    CancellationToken cancel) const override;
    [[nodiscard]] QCoro::Task<QList<Deployment>> recentDeployments(CancellationToken cancel) const override;

    // The finished result a Render status stands for; none for a running or unknown status.
    [[nodiscard]] static std::optional<DeployOutcome> outcome(const QString &status);

    // The page cap for the service listing. With 100 services per page, at most 2000 services are
    // read.
    static constexpr int maxServicePages = 20;

    struct Service {
        QString id;
        QString name;
        // When absent, deployments of the service carry no web link.
        std::optional<QString> dashboardUrl;
    };

private:
    struct Row;
    [[nodiscard]] QUrl url(const QStringList &segments, const QList<std::pair<QString, QString>> &query) const;
    [[nodiscard]] QCoro::Task<QList<Service>> loadServices(CancellationToken cancel) const;
    [[nodiscard]] QCoro::Task<QList<Deployment>> deploysPerService(int count, bool finished,
                                                                   CancellationToken cancel) const;
    [[nodiscard]] static Deployment deployment(const Row &row, const Service &service, DeployPhase phase);

    QString m_token;
    QUrl m_apiBase;
    DeployListCache *m_cache;
};
