#pragma once

#include "deploys/DeployClient.h"
#include "deploys/DeployListCache.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// Railway's deployments through its GraphQL endpoint: the account's project ids (kept
// five minutes), then one document with an aliased field per project.
class RailwayAPI : public DeployClient
{
public:
    // The vendor's public API origin; the endpoint is its "/graphql/v2".
    [[nodiscard]] static QUrl defaultApiBase() { return QUrl(QStringLiteral("https://backboard.railway.com")); }

    explicit RailwayAPI(QString token, QUrl apiBase = defaultApiBase(),
                        DeployListCache &cache = DeployListCache::shared());

    [[nodiscard]] QCoro::Task<QList<Deployment>> activeDeployments(CancellationToken cancel) const override;
    [[nodiscard]] QCoro::Task<std::optional<DeployOutcome>> outcome(Deployment deployment,
                                                                    CancellationToken cancel) const override;
    [[nodiscard]] QCoro::Task<QList<Deployment>> recentDeployments(CancellationToken cancel) const override;

    [[nodiscard]] static std::optional<DeployOutcome> outcome(const QString &status);
    // The documents sent for a list of project ids: aliases p0, p1, … in list order.
    [[nodiscard]] static QString deploymentsQuery(const QStringList &projectIDs);
    [[nodiscard]] static QString recentDeploymentsQuery(const QStringList &projectIDs);

    // One GraphQL answer, read only inside the client.
    struct Answer;

private:
    struct Row;
    // One GraphQL request; the answer still to be read with payload().
    [[nodiscard]] QCoro::Task<Answer> query(QString document, QJsonObject variables, CancellationToken cancel) const;
    [[nodiscard]] QCoro::Task<QStringList> cachedProjectIDs(CancellationToken cancel) const;
    [[nodiscard]] QCoro::Task<QList<Row>> rows(bool recent, CancellationToken cancel) const;
    [[nodiscard]] static Deployment make(const Row &row, DeployPhase phase);

    QString m_token;
    QUrl m_apiBase;
    DeployListCache *m_cache;
};
