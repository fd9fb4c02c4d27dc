/*
 * Reads deployments from a self-hosted Coolify server through its api/v1 endpoints and turns each
 * reported row into a Deployment. Running work comes from one deployments request. Its body may be
 * an array or an object keyed by position, and positional flattens it before decoding. The history
 * first gets the application UUIDs through DeployListCache, then asks each application for its
 * last five deployments, six requests at a time. Both paths decode into Row and share the status
 * mapping in outcome(status) and the link building in deployment(); one deployment's result is
 * read again by its UUID.
 */
#include "deploys/platforms/CoolifyAPI.h"

#include "deploys/ConcurrentMap.h"
#include "deploys/DeployDates.h"
#include "deploys/DeployHTTP.h"
#include "deploys/platforms/PlatformRequest.h"

#include <algorithm>

// One deployment as the server reports it. The uuid and status are read as plain strings; the
// other fields stay empty when absent, so deployment() can pick fallbacks.
struct CoolifyAPI::Row {
    QString deploymentUUID;
    std::optional<QString> applicationName;
    QString status;
    std::optional<QString> commit;
    std::optional<QString> commitMessage;
    std::optional<QString> deploymentURL;
    std::optional<QString> createdAt;

    static Row fromJson(const QJsonValue &value)
    {
        const QJsonObject object = DeployJson::object(value);
        return Row{DeployJson::string(object, QStringLiteral("deployment_uuid")),
                   DeployJson::optionalString(object, QStringLiteral("application_name")),
                   DeployJson::string(object, QStringLiteral("status")),
                   DeployJson::optionalString(object, QStringLiteral("commit")),
                   DeployJson::optionalString(object, QStringLiteral("commit_message")),
                   DeployJson::optionalString(object, QStringLiteral("deployment_url")),
                   DeployJson::optionalString(object, QStringLiteral("created_at"))};
    }
};

namespace {

// Some servers send the running deployments as an object keyed by position ("0", "1",
// …) instead of an array: its values count, in the order of their positions.
QJsonArray positional(const QJsonValue &value)
{
    if (value.isArray())
        return value.toArray();
    const QJsonObject object = DeployJson::object(value);
    QStringList keys = object.keys();
    // Numeric keys sort by value ahead of every other key, and the rest sort in string order. For
    // keys "10", "2", "a" the result is "2", "10", "a", while string order alone would put "10"
    // before "2". stable_sort keeps equal-valued keys such as "1" and "01" in the order keys()
    // gave them.
    std::stable_sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) {
        bool aNumber = false;
        bool bNumber = false;
        const qulonglong aValue = a.toULongLong(&aNumber);
        const qulonglong bValue = b.toULongLong(&bNumber);
        if (aNumber && bNumber)
            return aValue < bValue;
        if (aNumber != bNumber)
            return aNumber;
        return a < b;
    });
    QJsonArray array;
    for (const QString &key : keys)
        array.append(object.value(key));
    return array;
}

// Reduces one object from the applications list to its "uuid", the only field the history requests
// need.
QString appUuid(const QJsonValue &value)
{
    return DeployJson::string(DeployJson::object(value), QStringLiteral("uuid"));
}

} // namespace

CoolifyAPI::CoolifyAPI(QUrl baseURL, QString token, DeployListCache &cache)
    : m_baseURL(std::move(baseURL))
    , m_token(std::move(token))
    , m_cache(&cache)
{}

// Every request path sits below "api/v1" on the configured server: {"deployments", id} becomes
// api/v1/deployments/id.
QUrl CoolifyAPI::url(const QStringList &segments) const
{
    return PlatformRequest::withSegments(m_baseURL,
                                         QStringList{QStringLiteral("api"), QStringLiteral("v1")} + segments);
}

// Any status that begins with "cancelled" counts as cancelled, not only the exact word. Unfinished
// states such as "queued" and "in_progress" give nullopt, which callers read as not done yet.
std::optional<DeployOutcome> CoolifyAPI::outcome(const QString &status)
{
    if (status == QLatin1String("finished"))
        return DeployOutcome::succeeded;
    if (status == QLatin1String("failed"))
        return DeployOutcome::failed;
    if (status.startsWith(QLatin1String("cancelled")))
        return DeployOutcome::cancelled;
    return std::nullopt;
}

Deployment CoolifyAPI::deployment(const Row &row, const QUrl &baseURL, DeployPhase phase)
{
    Deployment deployment;
    deployment.platform = DeployPlatform::coolify;
    deployment.platformID = row.deploymentUUID;
    deployment.appName = row.applicationName.value_or(QStringLiteral("Unknown app"));
    deployment.phase = phase;
    deployment.commit = row.commit;
    deployment.commitMessage = row.commitMessage;
    deployment.createdAt = DeployDates::parse(row.createdAt);
    // A relative link is joined to the server address, and a "/" is added only when the link lacks
    // a leading one, so "app/x" and "/app/x" give the same result. A missing or empty link falls
    // back to the server address itself.
    if (row.deploymentURL && !row.deploymentURL->isEmpty()) {
        const QString separator = row.deploymentURL->startsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/");
        deployment.url =
            PlatformRequest::webLink(baseURL.toString(QUrl::FullyEncoded) + separator + *row.deploymentURL);
    } else {
        deployment.url = PlatformRequest::webLink(baseURL.toString(QUrl::FullyEncoded));
    }
    return deployment;
}

QCoro::Task<QList<Deployment>> CoolifyAPI::activeDeployments(CancellationToken cancel) const
{
    const DeployHTTP http(DeployPlatform::coolify, m_token, {}, cancel);
    auto task = http.getJson(url({QStringLiteral("deployments")}));
    const QJsonValue json = co_await task;
    // Decoding goes through positional first, so the array shape and the position-keyed object
    // shape give the same rows.
    const QList<Row> rows = PlatformRequest::decoded(
        DeployPlatform::coolify, [&json] { return PlatformRequest::listOf(positional(json), &Row::fromJson); });
    QList<Deployment> active;
    // Only queued and in_progress rows count as running work. Finished, failed or cancelled rows
    // in this response are dropped here and left to recentDeployments.
    for (const Row &row : rows) {
        if (row.status == QLatin1String("queued"))
            active.append(deployment(row, m_baseURL, DeployPhase::queued()));
        else if (row.status == QLatin1String("in_progress"))
            active.append(deployment(row, m_baseURL, DeployPhase::building()));
    }
    co_return active;
}

QCoro::Task<QList<Deployment>> CoolifyAPI::recentDeployments(CancellationToken cancel) const
{
    const QString token = m_token;
    const QUrl baseURL = m_baseURL;
    // The key holds the server address as well as the token, so two servers reached with the same
    // token keep separate application lists.
    const QString key = DeployListCache::key(QStringLiteral("coolify"), token, baseURL.toString(QUrl::FullyEncoded));
    const QUrl appsUrl = url({QStringLiteral("applications")});
    auto appsTask = m_cache->value<QStringList>(key, [token, appsUrl, cancel]() -> QCoro::Task<QStringList> {
        const DeployHTTP http(DeployPlatform::coolify, token, {}, cancel);
        auto task = http.getJson(appsUrl);
        const QJsonValue json = co_await task;
        co_return PlatformRequest::decoded(DeployPlatform::coolify,
                                           [&json] { return PlatformRequest::listOf(json, &appUuid); });
    });
    const QStringList apps = co_await appsTask;
    const auto appUrl = [this](const QString &uuid) {
        return PlatformRequest::withQuery(url({QStringLiteral("deployments"), QStringLiteral("applications"), uuid}),
                                          {{QStringLiteral("take"), QStringLiteral("5")}});
    };
    auto perApp = concurrentMap<QList<Deployment>>(
        apps, 6, cancel, [token, baseURL, appUrl](QString uuid, CancellationToken child) {
            // The inner lambda captures nothing and takes its inputs as parameters, so they are
            // copied into the coroutine frame. A capturing lambda coroutine would read them from
            // the closure object, which may be destroyed before the task finishes.
            return
                [](QString token, QUrl url, QUrl baseURL, CancellationToken cancel) -> QCoro::Task<QList<Deployment>> {
                    const DeployHTTP http(DeployPlatform::coolify, token, {}, cancel);
                    auto task = http.getJson(url);
                    const QJsonValue json = co_await task;
                    const QList<Row> rows = PlatformRequest::decoded(DeployPlatform::coolify, [&json] {
                        return PlatformRequest::listOf(
                            DeployJson::array(DeployJson::object(json), QStringLiteral("deployments")), &Row::fromJson);
                    });
                    QList<Deployment> finished;
                    for (const Row &row : rows) {
                        // Rows that are still running have no outcome and are skipped, so only
                        // finished rows reach the history.
                        if (const auto result = outcome(row.status))
                            finished.append(deployment(row, baseURL, DeployPhase::finished(*result)));
                    }
                    co_return finished;
                }(token, appUrl(uuid), baseURL, child);
        });
    const QList<QList<Deployment>> lists = co_await perApp;
    QList<Deployment> joined;
    for (const auto &list : lists)
        joined += list;
    co_return joined;
}

QCoro::Task<std::optional<DeployOutcome>> CoolifyAPI::outcome(Deployment deployment, CancellationToken cancel) const
{
    const DeployHTTP http(DeployPlatform::coolify, m_token, {}, cancel);
    // The response decodes straight into a Row and only its status is used, so a deployment that
    // is still running yields nullopt.
    auto task = http.get<Row>(url({QStringLiteral("deployments"), deployment.platformID}));
    const Row row = co_await task;
    co_return outcome(row.status);
}
