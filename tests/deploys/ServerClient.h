/*
 * Implements DeployClient over a small JSON protocol rooted at a base URL, with DeployHTTP sending
 * every request using the platform and token given at construction. activeDeployments and
 * recentDeployments both go through list, which fetches an array and turns each object into a
 * Deployment. outcome reads one object and maps its outcome word through outcomeOf, the same
 * mapping list uses for finished phases. liveReleases only contacts the server when the client was
 * built with hasReleases. The instance keeps only its four constructor values, so calls may come
 * in any order and any number of times.
 */
#pragma once

#include "deploys/DeployClient.h"
#include "deploys/DeployDates.h"
#include "deploys/DeployHTTP.h"
#include "deploys/DeployJson.h"

#include <QJsonArray>
#include <QJsonObject>

// A platform client speaking a small JSON protocol to a local server that stands in
// for a hosting platform, through the real HTTP core:
//   GET <base>/active          [{"id","app","phase":"queued|building","createdAt"?,"commit"?,"message"?,"url"?}]
//   GET <base>/outcome/<id>    {"outcome":"succeeded|failed|cancelled"} or {} while running
//   GET <base>/releases        [{"id","app","version"?,"createdAt"?}] (only when asked for)
//   GET <base>/recent          as active, with phase "succeeded|failed|cancelled"
class ServerClient : public DeployClient
{
public:
    // Request paths such as /active are appended to base by plain string concatenation, so a base
    // that ends in a slash gives a double slash in every request.
    ServerClient(DeployPlatform platform, QString base, QString token, bool hasReleases = false)
        : m_platform(platform)
        , m_base(std::move(base))
        , m_token(std::move(token))
        , m_hasReleases(hasReleases)
    {}

    QCoro::Task<QList<Deployment>> activeDeployments(CancellationToken cancel) const override
    {
        // Only the path differs from recentDeployments; the array-to-Deployment mapping is shared
        // in list.
        auto task = list(QStringLiteral("/active"), cancel);
        co_return co_await task;
    }

    QCoro::Task<std::optional<DeployOutcome>> outcome(Deployment deployment, CancellationToken cancel) const override
    {
        // Each call builds its own DeployHTTP from the stored platform and token and this call's
        // cancel token.
        DeployHTTP http(m_platform, m_token, {}, cancel);
        auto task = http.getJson(QUrl(m_base + QStringLiteral("/outcome/") + deployment.platformID));
        const QJsonValue json = co_await task;
        // A missing or non-string outcome field reads as an empty string, which outcomeOf turns
        // into nullopt, so the empty object sent while running means not finished yet;
        // {"outcome":"failed"} gives DeployOutcome::failed.
        co_return outcomeOf(json.toObject().value(QStringLiteral("outcome")).toString());
    }

    QCoro::Task<QList<LiveRelease>> liveReleases(CancellationToken cancel) const override
    {
        // Without hasReleases the result is an empty list and no request is sent at all.
        if (!m_hasReleases)
            co_return QList<LiveRelease>();
        DeployHTTP http(m_platform, m_token, {}, cancel);
        auto task = http.getJson(QUrl(m_base + QStringLiteral("/releases")));
        const QJsonValue json = co_await task;
        QList<LiveRelease> releases;
        // A body that is not an array gives an empty array from toArray, so the loop runs zero
        // times and the result is an empty list rather than an error.
        for (const QJsonValue &item : json.toArray()) {
            const QJsonObject object = item.toObject();
            LiveRelease release;
            release.platform = m_platform;
            release.id = object.value(QStringLiteral("id")).toString();
            release.appName = object.value(QStringLiteral("app")).toString();
            // version is set only when the key is present; a present value that is not a string
            // becomes an empty string through toString.
            if (object.contains(QStringLiteral("version")))
                release.version = object.value(QStringLiteral("version")).toString();
            // The date goes through the same optionalString and DeployDates::parse path that list
            // uses for deployments.
            release.createdAt = DeployDates::parse(DeployJson::optionalString(object, QStringLiteral("createdAt")));
            releases.append(release);
        }
        co_return releases;
    }

    QCoro::Task<QList<Deployment>> recentDeployments(CancellationToken cancel) const override
    {
        auto task = list(QStringLiteral("/recent"), cancel);
        co_return co_await task;
    }

private:
    // Matches exactly the three lower-case words; any other string, including empty, gives
    // nullopt, which list relies on to fall back to queued.
    static std::optional<DeployOutcome> outcomeOf(const QString &word)
    {
        if (word == QLatin1String("succeeded"))
            return DeployOutcome::succeeded;
        if (word == QLatin1String("failed"))
            return DeployOutcome::failed;
        if (word == QLatin1String("cancelled"))
            return DeployOutcome::cancelled;
        return std::nullopt;
    }

    // Backs both activeDeployments and recentDeployments, whose bodies share one object shape and
    // differ only in which phases they carry.
    QCoro::Task<QList<Deployment>> list(QString path, CancellationToken cancel) const
    {
        DeployHTTP http(m_platform, m_token, {}, cancel);
        auto task = http.getJson(QUrl(m_base + path));
        const QJsonValue json = co_await task;
        QList<Deployment> deployments;
        for (const QJsonValue &item : json.toArray()) {
            const QJsonObject object = item.toObject();
            Deployment deployment;
            deployment.platform = m_platform;
            deployment.platformID = object.value(QStringLiteral("id")).toString();
            deployment.appName = object.value(QStringLiteral("app")).toString();
            const QString phase = object.value(QStringLiteral("phase")).toString();
            // building is checked first; a finished word becomes a finished phase, and anything
            // else, including queued, a missing phase or an unknown word, falls back to queued.
            if (phase == QLatin1String("building"))
                deployment.phase = DeployPhase::building();
            else if (const auto finished = outcomeOf(phase))
                deployment.phase = DeployPhase::finished(*finished);
            else
                deployment.phase = DeployPhase::queued();
            deployment.commit = DeployJson::optionalString(object, QStringLiteral("commit"));
            deployment.commitMessage = DeployJson::optionalString(object, QStringLiteral("message"));
            deployment.createdAt = DeployDates::parse(DeployJson::optionalString(object, QStringLiteral("createdAt")));
            // url is set only when optionalString yields a value; the string is handed to QUrl as
            // is.
            if (const auto url = DeployJson::optionalString(object, QStringLiteral("url")))
                deployment.url = QUrl(*url);
            deployments.append(deployment);
        }
        co_return deployments;
    }

    DeployPlatform m_platform;
    QString m_base;
    QString m_token;
    // Fixed at construction; decides whether liveReleases sends a request at all.
    bool m_hasReleases;
};
