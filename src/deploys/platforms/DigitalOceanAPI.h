#pragma once

#include "deploys/DeployClient.h"

#include <QString>
#include <QUrl>

#include <optional>

// DigitalOcean App Platform: the app list (paged, read anew each call) carries each
// app's running deployment; the history asks every app for its newest five.
class DigitalOceanAPI : public DeployClient
{
public:
    // The vendor's public API origin; requests go below its "/v2/apps".
    [[nodiscard]] static QUrl defaultApiBase() { return QUrl(QStringLiteral("https://api.digitalocean.com")); }

    explicit DigitalOceanAPI(QString token, QUrl apiBase = defaultApiBase());

    [[nodiscard]] QCoro::Task<QList<Deployment>> activeDeployments(CancellationToken cancel) const override;
    [[nodiscard]] QCoro::Task<std::optional<DeployOutcome>> outcome(Deployment deployment,
                                                                    CancellationToken cancel) const override;
    [[nodiscard]] QCoro::Task<QList<Deployment>> recentDeployments(CancellationToken cancel) const override;

    [[nodiscard]] static std::optional<DeployOutcome> outcome(const QString &phase);

    static constexpr int maxAppPages = 20;

    struct App;

private:
    [[nodiscard]] QUrl appsUrl() const;
    [[nodiscard]] QCoro::Task<QList<App>> allApps(CancellationToken cancel) const;

    QString m_token;
    QUrl m_apiBase;
};
