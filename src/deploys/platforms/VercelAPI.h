#pragma once

#include "deploys/DeployClient.h"

#include <QString>
#include <QUrl>

#include <optional>

// Vercel's deployments: one request per call, no paging and no cache.
class VercelAPI : public DeployClient
{
public:
    // The vendor's public API host.
    [[nodiscard]] static QUrl defaultApiBase() { return QUrl(QStringLiteral("https://api.vercel.com")); }

    // `teamID` (already trimmed) lists a team's deployments instead of the token's own account.
    VercelAPI(QString token, std::optional<QString> teamID, QUrl apiBase = defaultApiBase());

    [[nodiscard]] QCoro::Task<QList<Deployment>> activeDeployments(CancellationToken cancel) const override;
    [[nodiscard]] QCoro::Task<std::optional<DeployOutcome>> outcome(Deployment deployment,
                                                                    CancellationToken cancel) const override;
    [[nodiscard]] QCoro::Task<QList<Deployment>> recentDeployments(CancellationToken cancel) const override;

    // The outcome a finished status stands for; none for a running or unknown one.
    [[nodiscard]] static std::optional<DeployOutcome> outcome(const QString &status);

private:
    struct Row;
    [[nodiscard]] QUrl url(const QString &path, const QString &id,
                           const QList<std::pair<QString, QString>> &query) const;
    [[nodiscard]] QCoro::Task<QList<Row>> list(int limit, CancellationToken cancel) const;
    [[nodiscard]] static Deployment deployment(const Row &row, DeployPhase phase);

    QString m_token;
    std::optional<QString> m_teamID;
    QUrl m_apiBase;
};
