/*
 * Fetches Render deployments in two stages: loadServices pages through the account's services, and
 * deploysPerService reads each service's newest deploys, getting the service list through a cache
 * keyed by token. Every kept deploy row becomes a Deployment in a queued, building or finished
 * phase. activeDeployments and recentDeployments differ only in how many deploys they ask for per
 * service and which statuses they keep. The service id is stored as the Deployment's context,
 * which outcome(Deployment) needs later to address a single deploy.
 */
#include "deploys/platforms/RenderAPI.h"

#include "deploys/ConcurrentMap.h"
#include "deploys/DeployDates.h"
#include "deploys/DeployHTTP.h"
#include "deploys/platforms/PlatformRequest.h"

// One deploy as the list and single-deploy answers give it: id and status are required, while the
// creation time and the commit details may be absent.
struct RenderAPI::Row {
    QString id;
    QString status;
    std::optional<QString> createdAt;
    std::optional<QString> commit;
    std::optional<QString> commitMessage;

    static Row fromJson(const QJsonValue &value)
    {
        const QJsonObject object = DeployJson::object(value);
        Row row{DeployJson::string(object, QStringLiteral("id")), DeployJson::string(object, QStringLiteral("status")),
                DeployJson::optionalString(object, QStringLiteral("createdAt")), std::nullopt, std::nullopt};
        // A missing commit object leaves both commit fields empty instead of failing the row.
        if (const auto commit = DeployJson::optionalObject(object, QStringLiteral("commit"))) {
            row.commit = DeployJson::optionalString(*commit, QStringLiteral("id"));
            row.commitMessage = DeployJson::optionalString(*commit, QStringLiteral("message"));
        }
        return row;
    }
};

namespace {

// The page size sent as "limit". A page shorter than this is taken as the last one.
constexpr int servicesPerPage = 100;

// One entry of the services answer. The service fields sit under "service", while the paging
// cursor sits beside it on the entry itself.
struct ServiceItem {
    RenderAPI::Service service;
    std::optional<QString> cursor;

    static ServiceItem fromJson(const QJsonValue &value)
    {
        const QJsonObject object = DeployJson::object(value);
        const QJsonObject service = DeployJson::object(object, QStringLiteral("service"));
        return ServiceItem{{DeployJson::string(service, QStringLiteral("id")),
                            DeployJson::string(service, QStringLiteral("name")),
                            DeployJson::optionalString(service, QStringLiteral("dashboardUrl"))},
                           DeployJson::optionalString(object, QStringLiteral("cursor"))};
    }
};

// Statuses of a deploy that has not started building. Together with isBuilding, these decide which
// unfinished rows are kept.
bool isQueued(const QString &status)
{
    return status == QLatin1String("created") || status == QLatin1String("queued");
}

bool isBuilding(const QString &status)
{
    return status == QLatin1String("build_in_progress") || status == QLatin1String("update_in_progress") ||
           status == QLatin1String("pre_deploy_in_progress");
}

} // namespace

RenderAPI::RenderAPI(QString token, QUrl apiBase, DeployListCache &cache)
    : m_token(std::move(token))
    , m_apiBase(std::move(apiBase))
    , m_cache(&cache)
{}

// Every path goes below "v1" of the base, and query items are sorted by name, so the same request
// always yields the same URL text.
QUrl RenderAPI::url(const QStringList &segments, const QList<std::pair<QString, QString>> &query) const
{
    const QUrl base = PlatformRequest::withSegments(m_apiBase, {QStringLiteral("v1")});
    return PlatformRequest::withQuery(PlatformRequest::withSegments(base, segments),
                                      PlatformRequest::sortedByName(query));
}

QCoro::Task<QList<RenderAPI::Service>> RenderAPI::loadServices(CancellationToken cancel) const
{
    const DeployHTTP http(DeployPlatform::render, m_token, {}, cancel);
    QList<Service> services;
    QList<std::pair<QString, QString>> query{{QStringLiteral("limit"), QString::number(servicesPerPage)}};
    // Example: 250 services come as pages of 100, 100 and 50. The third page is short, so the loop
    // stops after three requests. At most maxServicePages pages are read, which caps the list at
    // 2000 services.
    for (int page = 1;; ++page) {
        auto task = http.getJson(url({QStringLiteral("services")}, query));
        const QJsonValue json = co_await task;
        const QList<ServiceItem> items = PlatformRequest::decoded(
            DeployPlatform::render, [&json] { return PlatformRequest::listOf(json, &ServiceItem::fromJson); });
        for (const ServiceItem &item : items)
            services.append(item.service);
        if (items.size() < servicesPerPage || page == maxServicePages || !items.last().cursor)
            break;
        // The next request carries the cursor of the last entry read. A full page whose last entry
        // has no cursor still ends the listing.
        query = {{QStringLiteral("cursor"), *items.last().cursor},
                 {QStringLiteral("limit"), QString::number(servicesPerPage)}};
    }
    co_return services;
}

QCoro::Task<QList<Deployment>> RenderAPI::deploysPerService(int count, bool finished, CancellationToken cancel) const
{
    // The key is made from the platform name and the token, so clients with different tokens do
    // not share a service list.
    const QString key = DeployListCache::key(QStringLiteral("render"), m_token);
    auto servicesTask = m_cache->value<QList<Service>>(key, [this, cancel] { return loadServices(cancel); });
    const QList<Service> services = co_await servicesTask;
    auto perService = concurrentMap<QList<Deployment>>(
        services, 6, cancel, [this, count, finished](Service service, CancellationToken token) {
            const QUrl address = url({QStringLiteral("services"), service.id, QStringLiteral("deploys")},
                                     {{QStringLiteral("limit"), QString::number(count)}});
            // A captureless lambda that takes everything by value. Parameters are copied into the
            // coroutine frame, whereas captures would live in the lambda object, which is gone
            // once the outer lambda has returned the task.
            return [](QString bearer, QUrl address, Service service, bool finished,
                      CancellationToken cancel) -> QCoro::Task<QList<Deployment>> {
                const DeployHTTP http(DeployPlatform::render, bearer, {}, cancel);
                auto task = http.getJson(address);
                const QJsonValue json = co_await task;
                const QList<Row> rows = PlatformRequest::decoded(DeployPlatform::render, [&json] {
                    return PlatformRequest::listOf(json, [](const QJsonValue &item) {
                        return Row::fromJson(DeployJson::object(item).value(QStringLiteral("deploy")));
                    });
                });
                QList<Deployment> deployments;
                // count is only the request limit, and rows are filtered afterwards, so a service
                // can contribute fewer deployments than count. Example: with finished set, a
                // "live" row becomes a succeeded deployment and a "build_in_progress" row is
                // dropped; without finished set, the reverse happens.
                for (const Row &row : rows) {
                    if (finished) {
                        if (const auto result = outcome(row.status))
                            deployments.append(deployment(row, service, DeployPhase::finished(*result)));
                    } else if (isQueued(row.status)) {
                        deployments.append(deployment(row, service, DeployPhase::queued()));
                    } else if (isBuilding(row.status)) {
                        deployments.append(deployment(row, service, DeployPhase::building()));
                    }
                }
                co_return deployments;
            }(m_token, address, std::move(service), finished, token);
        });
    const QList<QList<Deployment>> lists = co_await perService;
    QList<Deployment> joined;
    for (const auto &list : lists)
        joined += list;
    co_return joined;
}

// Queued, in-progress and unknown statuses give no outcome, which is how callers tell a running
// deploy from a finished one. "deactivated" counts as a success.
std::optional<DeployOutcome> RenderAPI::outcome(const QString &status)
{
    if (status == QLatin1String("live") || status == QLatin1String("deactivated"))
        return DeployOutcome::succeeded;
    if (status == QLatin1String("build_failed") || status == QLatin1String("update_failed") ||
        status == QLatin1String("pre_deploy_failed"))
        return DeployOutcome::failed;
    if (status == QLatin1String("canceled"))
        return DeployOutcome::cancelled;
    return std::nullopt;
}

Deployment RenderAPI::deployment(const Row &row, const Service &service, DeployPhase phase)
{
    Deployment deployment;
    deployment.platform = DeployPlatform::render;
    deployment.platformID = row.id;
    deployment.appName = service.name;
    deployment.phase = phase;
    deployment.commit = row.commit;
    deployment.commitMessage = row.commitMessage;
    deployment.createdAt = DeployDates::parse(row.createdAt);
    // Without a dashboard URL the deployment carries no link. With one, deploy "abc" under
    // dashboard D links to "D/deploys/abc".
    if (service.dashboardUrl)
        deployment.url = PlatformRequest::webLink(*service.dashboardUrl + QStringLiteral("/deploys/") + row.id);
    // The service id is kept so that outcome(Deployment) can build the per-service deploy path.
    deployment.context = service.id;
    return deployment;
}

QCoro::Task<QList<Deployment>> RenderAPI::activeDeployments(CancellationToken cancel) const
{
    // Asks for three deploys per service and keeps only those still queued or building.
    auto task = deploysPerService(3, false, cancel);
    co_return co_await task;
}

QCoro::Task<QList<Deployment>> RenderAPI::recentDeployments(CancellationToken cancel) const
{
    // Asks for five deploys per service and keeps only those with a finished outcome.
    auto task = deploysPerService(5, true, cancel);
    co_return co_await task;
}

QCoro::Task<std::optional<DeployOutcome>> RenderAPI::outcome(Deployment deployment, CancellationToken cancel) const
{
    // A deployment without a service id cannot be addressed, so no request is made and no outcome
    // is reported.
    if (!deployment.context)
        co_return std::nullopt;
    const DeployHTTP http(DeployPlatform::render, m_token, {}, cancel);
    auto task = http.get<Row>(
        url({QStringLiteral("services"), *deployment.context, QStringLiteral("deploys"), deployment.platformID}, {}));
    const Row row = co_await task;
    co_return outcome(row.status);
}
