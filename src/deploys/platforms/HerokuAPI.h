#pragma once

#include "deploys/DeployClient.h"
#include "deploys/DeployListCache.h"

#include <QString>
#include <QUrl>

#include <optional>

// Heroku's builds: the app list (kept five minutes), then each app's newest builds, six
// apps at a time. A build is what the rest of the app calls a deployment.
class HerokuAPI : public DeployClient
{
public:
    [[nodiscard]] static QUrl defaultApiBase() { return QUrl(QStringLiteral("https://api.heroku.com")); }

    explicit HerokuAPI(QString token, QUrl apiBase = defaultApiBase(),
                       DeployListCache &cache = DeployListCache::shared());

    [[nodiscard]] QCoro::Task<QList<Deployment>> activeDeployments(CancellationToken cancel) const override;
    [[nodiscard]] QCoro::Task<std::optional<DeployOutcome>> outcome(Deployment deployment,
                                                                    CancellationToken cancel) const override;
    [[nodiscard]] QCoro::Task<QList<Deployment>> recentDeployments(CancellationToken cancel) const override;

    struct App {
        QString id;
        QString name;
    };

private:
    [[nodiscard]] QCoro::Task<QList<Deployment>> buildsPerApp(int count, bool finished, CancellationToken cancel) const;

    QString m_token;
    QUrl m_apiBase;
    DeployListCache *m_cache;
};
