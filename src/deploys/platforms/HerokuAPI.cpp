/*
 * Lists the builds of every app on a Heroku account through the version 3 platform API.
 * buildsPerApp serves both views. It gets the app list from DeployListCache, then asks each app,
 * six at a time, for its newest builds using a Range header. It reports pending builds as
 * building, or finished builds with their result, depending on its flag. activeDeployments looks
 * at three builds per app and recentDeployments at five. outcome(Deployment) reads one build again
 * using the app id kept in context.
 */
#include "deploys/platforms/HerokuAPI.h"

#include "deploys/ConcurrentMap.h"
#include "deploys/DeployDates.h"
#include "deploys/DeployHTTP.h"
#include "deploys/platforms/PlatformRequest.h"

namespace {

const QString dashboard = QStringLiteral("https://dashboard.heroku.com");
// Sent with every request in this file; the Accept value selects version 3 of the API.
const DeployHTTP::Header versionedAccept{"Accept", "application/vnd.heroku+json; version=3"};

struct Build {
    QString id;
    QString status;
    std::optional<QString> createdAt;
    std::optional<QString> version;
    std::optional<QString> description;

    // The source_blob's version and version_description become the commit and commit message, and
    // both stay empty when the blob is missing.
    static Build fromJson(const QJsonValue &value)
    {
        const QJsonObject object = DeployJson::object(value);
        Build build{DeployJson::string(object, QStringLiteral("id")),
                    DeployJson::string(object, QStringLiteral("status")),
                    DeployJson::optionalString(object, QStringLiteral("created_at")), std::nullopt, std::nullopt};
        if (const auto blob = DeployJson::optionalObject(object, QStringLiteral("source_blob"))) {
            build.version = DeployJson::optionalString(*blob, QStringLiteral("version"));
            build.description = DeployJson::optionalString(*blob, QStringLiteral("version_description"));
        }
        return build;
    }
};

HerokuAPI::App appFromJson(const QJsonValue &value)
{
    const QJsonObject object = DeployJson::object(value);
    return HerokuAPI::App{DeployJson::string(object, QStringLiteral("id")),
                          DeployJson::string(object, QStringLiteral("name"))};
}

// Only "succeeded" and "failed" are final. "pending" and every other status give nullopt.
std::optional<DeployOutcome> outcomeOf(const QString &status)
{
    if (status == QLatin1String("succeeded"))
        return DeployOutcome::succeeded;
    if (status == QLatin1String("failed"))
        return DeployOutcome::failed;
    return std::nullopt;
}

Deployment deployment(const Build &build, const HerokuAPI::App &app, DeployPhase phase)
{
    Deployment deployment;
    deployment.platform = DeployPlatform::heroku;
    deployment.platformID = build.id;
    deployment.appName = app.name;
    deployment.phase = phase;
    deployment.commit = build.version;
    deployment.commitMessage = build.description;
    deployment.createdAt = DeployDates::parse(build.createdAt);
    // The dashboard link is built from the app name, while context keeps the app id, which
    // outcome() uses in the API path.
    deployment.url = PlatformRequest::webLink(dashboard + QStringLiteral("/apps/") + app.name +
                                              QStringLiteral("/activity/builds/") + build.id);
    deployment.context = app.id;
    return deployment;
}

} // namespace

HerokuAPI::HerokuAPI(QString token, QUrl apiBase, DeployListCache &cache)
    : m_token(std::move(token))
    , m_apiBase(std::move(apiBase))
    , m_cache(&cache)
{}

QCoro::Task<QList<Deployment>> HerokuAPI::buildsPerApp(int count, bool finished, CancellationToken cancel) const
{
    // The key holds the token alone, so every HerokuAPI with the same token shares one app list.
    const QString key = DeployListCache::key(QStringLiteral("heroku"), m_token);
    const QUrl appsUrl = PlatformRequest::withSegments(m_apiBase, {QStringLiteral("apps")});
    const QString token = m_token;
    auto appsTask = m_cache->value<QList<App>>(key, [token, appsUrl, cancel]() -> QCoro::Task<QList<App>> {
        // A single request asks for up to 1000 apps ordered by name through the Range header; no
        // further ranges are fetched.
        const DeployHTTP http(DeployPlatform::heroku, token, {versionedAccept, {"Range", "name ..; max=1000"}}, cancel);
        auto task = http.getJson(appsUrl);
        const QJsonValue json = co_await task;
        co_return PlatformRequest::decoded(DeployPlatform::heroku,
                                           [&json] { return PlatformRequest::listOf(json, &appFromJson); });
    });
    const QList<App> apps = co_await appsTask;
    // Builds come newest first, capped at count: count 5 gives "created_at ..; order=desc, max=5".
    const QList<DeployHTTP::Header> headers{versionedAccept,
                                            {"Range", "created_at ..; order=desc, max=" + QByteArray::number(count)}};
    const QUrl base = m_apiBase;
    auto perApp = concurrentMap<QList<Deployment>>(
        apps, 6, cancel, [token, headers, base, finished](App app, CancellationToken childCancel) {
            // This lambda captures nothing, so every input is copied into the coroutine frame
            // rather than held by a closure that may be destroyed first.
            return [](QString token, QList<DeployHTTP::Header> headers, QUrl url, App app, bool finished,
                      CancellationToken cancel) -> QCoro::Task<QList<Deployment>> {
                const DeployHTTP http(DeployPlatform::heroku, token, headers, cancel);
                auto task = http.getJson(url);
                const QJsonValue json = co_await task;
                const QList<Build> builds = PlatformRequest::decoded(
                    DeployPlatform::heroku, [&json] { return PlatformRequest::listOf(json, &Build::fromJson); });
                QList<Deployment> list;
                for (const Build &build : builds) {
                    // The two filters never overlap. With finished false, only pending builds are
                    // kept, as building; with finished true, only succeeded or failed builds are
                    // kept. A pending build in the history call, or a finished build in the active
                    // call, is dropped.
                    if (!finished && build.status == QLatin1String("pending"))
                        list.append(deployment(build, app, DeployPhase::building()));
                    else if (const auto result = outcomeOf(build.status); finished && result)
                        list.append(deployment(build, app, DeployPhase::finished(*result)));
                }
                co_return list;
            }(token, headers,
                                                PlatformRequest::withSegments(
                                                    base, {QStringLiteral("apps"), app.id, QStringLiteral("builds")}),
                                                app, finished, childCancel);
        });
    const QList<QList<Deployment>> lists = co_await perApp;
    QList<Deployment> joined;
    for (const auto &list : lists)
        joined += list;
    co_return joined;
}

QCoro::Task<QList<Deployment>> HerokuAPI::activeDeployments(CancellationToken cancel) const
{
    // Only the three newest builds of each app are checked, so a pending build that has three
    // newer builds after it is not reported.
    auto task = buildsPerApp(3, false, cancel);
    co_return co_await task;
}

QCoro::Task<QList<Deployment>> HerokuAPI::recentDeployments(CancellationToken cancel) const
{
    auto task = buildsPerApp(5, true, cancel);
    co_return co_await task;
}

QCoro::Task<std::optional<DeployOutcome>> HerokuAPI::outcome(Deployment deployment, CancellationToken cancel) const
{
    // Without the app id there is no build URL, so nullopt is returned without a request; a build
    // still pending also yields nullopt.
    if (!deployment.context)
        co_return std::nullopt;
    const DeployHTTP http(DeployPlatform::heroku, m_token, {versionedAccept}, cancel);
    auto task = http.getJson(PlatformRequest::withSegments(
        m_apiBase, {QStringLiteral("apps"), *deployment.context, QStringLiteral("builds"), deployment.platformID}));
    const QJsonValue json = co_await task;
    const Build build = PlatformRequest::decoded(DeployPlatform::heroku, [&json] { return Build::fromJson(json); });
    co_return outcomeOf(build.status);
}
