/*
 * Reads apps and deployments from DigitalOcean App Platform through the v2 apps API. allApps pages
 * through the app list, 200 apps per page, and each App carries its in-progress and pending
 * deployment rows, which activeDeployments filters through activePhase. recentDeployments reads
 * the app list again and asks each app for its five newest deployments, six apps at a time. It
 * keeps only rows whose phase outcome() maps to a result. Every Deployment stores its app id in
 * context, which outcome(Deployment) needs to address the single-deployment request.
 */
#include "deploys/platforms/DigitalOceanAPI.h"

#include "deploys/ConcurrentMap.h"
#include "deploys/DeployDates.h"
#include "deploys/DeployHTTP.h"
#include "deploys/platforms/PlatformRequest.h"

namespace {

const QString dashboard = QStringLiteral("https://cloud.digitalocean.com");
// Must match the per_page value sent in allApps, because a page shorter than this is taken as the
// last one.
constexpr int appsPerPage = 200;

struct Row {
    QString id;
    QString phase;
    std::optional<QString> cause;
    std::optional<QString> createdAt;
    // The first source commit hash among the services, then the static sites.
    std::optional<QString> commit;

    static Row fromJson(const QJsonValue &value)
    {
        const QJsonObject object = DeployJson::object(value);
        Row row{DeployJson::string(object, QStringLiteral("id")), DeployJson::string(object, QStringLiteral("phase")),
                DeployJson::optionalString(object, QStringLiteral("cause")),
                DeployJson::optionalString(object, QStringLiteral("created_at")), std::nullopt};
        // The assignment repeats for each component until one supplies a hash, so a service
        // without a hash does not block a later one; once a hash is set, later ones are ignored.
        // With services [none, "a1"] and static_sites ["b2"], commit becomes "a1"; with no hashes
        // anywhere it stays empty.
        for (const auto *key : {"services", "static_sites"}) {
            const auto components = DeployJson::optionalArray(object, QString::fromLatin1(key));
            for (const QJsonValue &component : components.value_or(QJsonArray())) {
                const auto hash =
                    DeployJson::optionalString(DeployJson::object(component), QStringLiteral("source_commit_hash"));
                if (!row.commit)
                    row.commit = hash;
            }
        }
        return row;
    }
};

} // namespace

// One app from the list. Its name comes from spec.name only when a spec object is present.
// inProgress and pending are the two deployment slots that activeDeployments chooses between, and
// each stays empty when its object is absent.
struct DigitalOceanAPI::App {
    QString id;
    std::optional<QString> name;
    std::optional<Row> inProgress;
    std::optional<Row> pending;

    static App fromJson(const QJsonValue &value)
    {
        const QJsonObject object = DeployJson::object(value);
        App app{DeployJson::string(object, QStringLiteral("id")), std::nullopt, std::nullopt, std::nullopt};
        if (const auto spec = DeployJson::optionalObject(object, QStringLiteral("spec")))
            app.name = DeployJson::string(*spec, QStringLiteral("name"));
        if (const auto row = DeployJson::optionalObject(object, QStringLiteral("in_progress_deployment")))
            app.inProgress = Row::fromJson(*row);
        if (const auto row = DeployJson::optionalObject(object, QStringLiteral("pending_deployment")))
            app.pending = Row::fromJson(*row);
        return app;
    }
};

namespace {

Deployment deployment(const Row &row, const DigitalOceanAPI::App &app, DeployPhase phase)
{
    Deployment deployment;
    deployment.platform = DeployPlatform::digitalOcean;
    deployment.platformID = row.id;
    // Apps without a spec fall back to the name "App".
    deployment.appName = app.name.value_or(QStringLiteral("App"));
    deployment.phase = phase;
    deployment.commit = row.commit;
    deployment.commitMessage = row.cause;
    deployment.createdAt = DeployDates::parse(row.createdAt);
    deployment.url = PlatformRequest::webLink(dashboard + QStringLiteral("/apps/") + app.id +
                                              QStringLiteral("/deployments/") + row.id);
    // The app id is kept because the single-deployment lookup URL needs both the app id and the
    // deployment id.
    deployment.context = app.id;
    return deployment;
}

// Maps the phases of an unfinished deployment to queued or building. Any other phase, finished
// ones included, gives nullopt, and the row is not reported as active.
std::optional<DeployPhase> activePhase(const QString &phase)
{
    if (phase == QLatin1String("PENDING_BUILD"))
        return DeployPhase::queued();
    if (phase == QLatin1String("BUILDING") || phase == QLatin1String("PENDING_DEPLOY") ||
        phase == QLatin1String("DEPLOYING"))
        return DeployPhase::building();
    return std::nullopt;
}

} // namespace

DigitalOceanAPI::DigitalOceanAPI(QString token, QUrl apiBase)
    : m_token(std::move(token))
    , m_apiBase(std::move(apiBase))
{}

QUrl DigitalOceanAPI::appsUrl() const
{
    return PlatformRequest::withSegments(m_apiBase, {QStringLiteral("v2"), QStringLiteral("apps")});
}

// A superseded deployment is reported as succeeded, the same as the active one. Phases that are
// not final give nullopt.
std::optional<DeployOutcome> DigitalOceanAPI::outcome(const QString &phase)
{
    if (phase == QLatin1String("ACTIVE") || phase == QLatin1String("SUPERSEDED"))
        return DeployOutcome::succeeded;
    if (phase == QLatin1String("ERROR"))
        return DeployOutcome::failed;
    if (phase == QLatin1String("CANCELED"))
        return DeployOutcome::cancelled;
    return std::nullopt;
}

QCoro::Task<QList<DigitalOceanAPI::App>> DigitalOceanAPI::allApps(CancellationToken cancel) const
{
    const DeployHTTP http(DeployPlatform::digitalOcean, m_token, {}, cancel);
    const QUrl base = appsUrl();
    QList<App> apps;
    // The loop stops at the first short page or after maxAppPages pages. With 450 apps the pages
    // hold 200, 200 and 50, and the loop ends after page 3; exactly 400 apps cost a third request
    // that returns none. A response without an "apps" array counts as an empty page and also ends
    // the loop.
    for (int page = 1; page <= maxAppPages; ++page) {
        auto task = http.getJson(PlatformRequest::withQuery(base, {{QStringLiteral("per_page"), QStringLiteral("200")},
                                                                   {QStringLiteral("page"), QString::number(page)}}));
        const QJsonValue json = co_await task;
        const QList<App> pageApps = PlatformRequest::decoded(DeployPlatform::digitalOcean, [&json] {
            const auto list = DeployJson::optionalArray(DeployJson::object(json), QStringLiteral("apps"));
            return PlatformRequest::listOf(list.value_or(QJsonArray()), &App::fromJson);
        });
        apps += pageApps;
        if (pageApps.size() < appsPerPage)
            break;
    }
    co_return apps;
}

QCoro::Task<QList<Deployment>> DigitalOceanAPI::activeDeployments(CancellationToken cancel) const
{
    auto task = allApps(cancel);
    const QList<App> apps = co_await task;
    QList<Deployment> active;
    for (const App &app : apps) {
        // The pending row counts only when there is no running one at all.
        const std::optional<Row> &row = app.inProgress ? app.inProgress : app.pending;
        if (!row)
            continue;
        // If an in-progress row exists but its phase is not an active one, nothing is reported for
        // this app, even when a pending row is present.
        if (const auto phase = activePhase(row->phase))
            active.append(deployment(*row, app, *phase));
    }
    co_return active;
}

QCoro::Task<QList<Deployment>> DigitalOceanAPI::recentDeployments(CancellationToken cancel) const
{
    // Nothing is cached, so the app list is read again, page by page, on every call.
    auto appsTask = allApps(cancel);
    const QList<App> apps = co_await appsTask;
    const QString token = m_token;
    const QUrl base = appsUrl();
    // Six apps are queried at once, and per_page=5 limits each request to the five newest
    // deployments.
    auto perApp = concurrentMap<QList<Deployment>>(apps, 6, cancel, [token, base](App app, CancellationToken child) {
        const QUrl url =
            PlatformRequest::withQuery(PlatformRequest::withSegments(base, {app.id, QStringLiteral("deployments")}),
                                       {{QStringLiteral("per_page"), QStringLiteral("5")}});
        // The lambda captures nothing, so token, url and app are copied into the coroutine frame
        // instead of being read from a closure that may not outlive the task.
        return [](QString token, QUrl url, App app, CancellationToken cancel) -> QCoro::Task<QList<Deployment>> {
            const DeployHTTP http(DeployPlatform::digitalOcean, token, {}, cancel);
            auto task = http.getJson(url);
            const QJsonValue json = co_await task;
            const QList<Row> rows = PlatformRequest::decoded(DeployPlatform::digitalOcean, [&json] {
                const auto list = DeployJson::optionalArray(DeployJson::object(json), QStringLiteral("deployments"));
                return PlatformRequest::listOf(list.value_or(QJsonArray()), &Row::fromJson);
            });
            QList<Deployment> finished;
            for (const Row &row : rows) {
                if (const auto result = outcome(row.phase))
                    finished.append(deployment(row, app, DeployPhase::finished(*result)));
            }
            co_return finished;
        }(token, url, std::move(app), child);
    });
    const QList<QList<Deployment>> lists = co_await perApp;
    QList<Deployment> joined;
    for (const auto &list : lists)
        joined += list;
    co_return joined;
}

QCoro::Task<std::optional<DeployOutcome>> DigitalOceanAPI::outcome(Deployment deployment,
                                                                   CancellationToken cancel) const
{
    // Without an app id there is no URL to request, so the result is nullopt and no request is
    // made.
    if (!deployment.context)
        co_return std::nullopt;
    const DeployHTTP http(DeployPlatform::digitalOcean, m_token, {}, cancel);
    auto task = http.getJson(PlatformRequest::withSegments(
        appsUrl(), {*deployment.context, QStringLiteral("deployments"), deployment.platformID}));
    const QJsonValue json = co_await task;
    // This endpoint wraps the row in a "deployment" object, unlike the list endpoint, which
    // returns an array under "deployments".
    const Row row = PlatformRequest::decoded(DeployPlatform::digitalOcean, [&json] {
        return Row::fromJson(DeployJson::object(DeployJson::object(json), QStringLiteral("deployment")));
    });
    co_return outcome(row.phase);
}
