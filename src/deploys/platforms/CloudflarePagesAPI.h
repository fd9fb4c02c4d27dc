#pragma once

#include "deploys/DeployClient.h"
#include "platform/Clock.h"

#include <QString>
#include <QUrl>

#include <optional>

// One Cloudflare account: its Pages projects (the latest deployment rides in the project
// list) and its Workers scripts (deployments in the history, fresh releases as live
// releases). Nothing is cached.
class CloudflarePagesAPI : public DeployClient
{
public:
    [[nodiscard]] static QUrl defaultApiBase() { return QUrl(QStringLiteral("https://api.cloudflare.com")); }

    // `accountID` is already trimmed and never empty. `clock` tells which scripts changed
    // lately; the system's time when none is given.
    CloudflarePagesAPI(QString token, QString accountID, QUrl apiBase = defaultApiBase(), const Clock *clock = nullptr);

    [[nodiscard]] QCoro::Task<QList<Deployment>> activeDeployments(CancellationToken cancel) const override;
    [[nodiscard]] QCoro::Task<std::optional<DeployOutcome>> outcome(Deployment deployment,
                                                                    CancellationToken cancel) const override;
    [[nodiscard]] QCoro::Task<QList<LiveRelease>> liveReleases(CancellationToken cancel) const override;
    [[nodiscard]] QCoro::Task<QList<Deployment>> recentDeployments(CancellationToken cancel) const override;

    static constexpr int maxProjectPages = 20;
    // A script changed less than this many seconds ago has its release reported.
    static constexpr qint64 releaseWindowSeconds = 900;

    struct Script {
        QString id;
        std::optional<QString> modifiedOn;
    };
    // The `limit` scripts modified last, newest first; undated ones last, ties in list order.
    [[nodiscard]] static QList<Script> latestModified(QList<Script> scripts, qsizetype limit);
    // The scripts modified less than 900 s before `now` (a future date passes).
    [[nodiscard]] static QList<Script> recentlyModified(const QList<Script> &scripts, const QDateTime &now);

private:
    struct Project;
    [[nodiscard]] QUrl accountUrl(const QStringList &segments) const;
    [[nodiscard]] QString dashboardText() const;
    [[nodiscard]] QCoro::Task<QList<Project>> allProjects(CancellationToken cancel) const;
    [[nodiscard]] QCoro::Task<QList<Script>> scripts(CancellationToken cancel) const;
    [[nodiscard]] QCoro::Task<QList<Deployment>> recentWorkerDeployments(CancellationToken cancel) const;

    QString m_token;
    QString m_accountID;
    QUrl m_apiBase;
    const Clock *m_clock;
};
