/*
 * Reads Netlify deploys for every site a token can see and turns them into Deployment values.
 * deploysPerSite first gets the site ids from the shared list cache, which runs loadSites only
 * when it needs the list, then fetches each site's newest deploys, passing concurrentMap a limit
 * of 6, and flattens the per-site lists into one. activeDeployments and recentDeployments differ
 * only in how many deploys per site they ask for and which states they keep. outcome(Deployment)
 * asks about one deploy by its id. Row holds the raw fields, and the static outcome and deployment
 * map a Row onto the shared types.
 */
#include "deploys/platforms/NetlifyAPI.h"

#include "deploys/ConcurrentMap.h"
#include "deploys/DeployDates.h"
#include "deploys/DeployHTTP.h"
#include "deploys/platforms/PlatformRequest.h"

// Only id and state are read with string rather than optionalString, so a deploy missing either
// fails decoding; every other field may be absent and stays empty.
struct NetlifyAPI::Row {
    QString id;
    std::optional<QString> name;
    QString state;
    std::optional<QString> createdAt;
    std::optional<QString> commitRef;
    std::optional<QString> title;
    std::optional<QString> adminUrl;
    std::optional<QString> errorMessage;

    static Row fromJson(const QJsonValue &value)
    {
        const QJsonObject object = DeployJson::object(value);
        return Row{DeployJson::string(object, QStringLiteral("id")),
                   DeployJson::optionalString(object, QStringLiteral("name")),
                   DeployJson::string(object, QStringLiteral("state")),
                   DeployJson::optionalString(object, QStringLiteral("created_at")),
                   DeployJson::optionalString(object, QStringLiteral("commit_ref")),
                   DeployJson::optionalString(object, QStringLiteral("title")),
                   DeployJson::optionalString(object, QStringLiteral("admin_url")),
                   DeployJson::optionalString(object, QStringLiteral("error_message"))};
    }
};

namespace {

constexpr int sitesPerPage = 100;

QString siteId(const QJsonValue &value)
{
    return DeployJson::string(DeployJson::object(value), QStringLiteral("id"));
}

} // namespace

NetlifyAPI::NetlifyAPI(QString token, QUrl apiBase, DeployListCache &cache)
    : m_token(std::move(token))
    , m_apiBase(std::move(apiBase))
    , m_cache(&cache)
{}

// Every address is apiBase, then /api/v1, then the segments, with the query sorted by name so the
// same items give the same URL whatever order the caller lists them in; e.g. segments {sites, abc,
// deploys} with per_page=3 give .../api/v1/sites/abc/deploys?per_page=3.
QUrl NetlifyAPI::url(const QStringList &segments, const QList<std::pair<QString, QString>> &query) const
{
    const QUrl base = PlatformRequest::withSegments(m_apiBase, {QStringLiteral("api"), QStringLiteral("v1")});
    return PlatformRequest::withQuery(PlatformRequest::withSegments(base, segments),
                                      PlatformRequest::sortedByName(query));
}

// Pages are read from 1 until a page brings fewer than sitesPerPage ids or maxSitePages pages are
// done, so at most 2000 ids; a page of exactly 100 always costs one more request, which may come
// back empty.
QCoro::Task<QStringList> NetlifyAPI::loadSites(CancellationToken cancel) const
{
    const DeployHTTP http(DeployPlatform::netlify, m_token, {}, cancel);
    QStringList sites;
    for (int page = 1; page <= maxSitePages; ++page) {
        auto task = http.getJson(url({QStringLiteral("sites")}, {{QStringLiteral("filter"), QStringLiteral("all")},
                                                                 {QStringLiteral("page"), QString::number(page)},
                                                                 {QStringLiteral("per_page"), QStringLiteral("100")}}));
        const QJsonValue json = co_await task;
        const QStringList ids = PlatformRequest::decoded(DeployPlatform::netlify,
                                                         [&json] { return PlatformRequest::listOf(json, &siteId); });
        sites += ids;
        // The per_page value sent and sitesPerPage must agree, or a full page would look short and
        // end the loop early.
        if (ids.size() < sitesPerPage)
            break;
    }
    co_return sites;
}

// Site ids come from the cache under a key built from the platform and the token, so clients
// sharing a token share one list.
QCoro::Task<QList<NetlifyAPI::Row>> NetlifyAPI::deploysPerSite(int count, CancellationToken cancel) const
{
    const QString key = DeployListCache::key(QStringLiteral("netlify"), m_token);
    auto sitesTask = m_cache->value<QStringList>(key, [this, cancel] { return loadSites(cancel); });
    const QStringList sites = co_await sitesTask;
    // The inner coroutine lambda takes token, address and cancellation as parameters rather than
    // captures, because parameters are copied into the coroutine frame while captures live in a
    // temporary closure that is gone after the first suspension. Inside it, token is the QString
    // m_token; the outer token is the cancellation.
    auto perSite = concurrentMap<QList<Row>>(sites, 6, cancel, [this, count](QString site, CancellationToken token) {
        return [](QString token, QUrl url,
                  CancellationToken cancel) -> QCoro::Task<QList<Row>> {
            const DeployHTTP http(DeployPlatform::netlify, token, {}, cancel);
            auto task = http.getJson(url);
            const QJsonValue json = co_await task;
            co_return PlatformRequest::decoded(DeployPlatform::netlify,
                                               [&json] { return PlatformRequest::listOf(json, &Row::fromJson); });
        }(m_token,
                                            url({QStringLiteral("sites"), site, QStringLiteral("deploys")},
                                                {{QStringLiteral("per_page"), QString::number(count)}}),
                                            token);
    });
    // Each site's list is appended whole, so one site's deploys stay together in the result.
    const QList<QList<Row>> lists = co_await perSite;
    QList<Row> rows;
    for (const auto &list : lists)
        rows += list;
    co_return rows;
}

// Only ready counts as success. Error and rejected are failures unless the error message mentions
// cancel in any case: "Canceled by user" lowercases to text containing "cancel" and gives
// cancelled. Any other state is treated as not finished and gives no outcome.
std::optional<DeployOutcome> NetlifyAPI::outcome(const Row &row)
{
    if (row.state == QLatin1String("ready"))
        return DeployOutcome::succeeded;
    if (row.state == QLatin1String("error") || row.state == QLatin1String("rejected")) {
        if (row.errorMessage && row.errorMessage->toLower().contains(QLatin1String("cancel")))
            return DeployOutcome::cancelled;
        return DeployOutcome::failed;
    }
    return std::nullopt;
}

// A site without a name is shown as "Netlify site"; the link is admin_url + /deploys/ + id, and it
// stays empty when webLink refuses it or admin_url is absent.
Deployment NetlifyAPI::deployment(const Row &row, DeployPhase phase)
{
    Deployment deployment;
    deployment.platform = DeployPlatform::netlify;
    deployment.platformID = row.id;
    deployment.appName = row.name.value_or(QStringLiteral("Netlify site"));
    deployment.phase = phase;
    deployment.commit = row.commitRef;
    deployment.commitMessage = row.title;
    deployment.createdAt = DeployDates::parse(row.createdAt);
    if (row.adminUrl)
        deployment.url = PlatformRequest::webLink(*row.adminUrl + QStringLiteral("/deploys/") + row.id);
    return deployment;
}

QCoro::Task<QList<Deployment>> NetlifyAPI::activeDeployments(CancellationToken cancel) const
{
    static const QStringList queuedStates{QStringLiteral("new"), QStringLiteral("pending_review"),
                                          QStringLiteral("accepted"), QStringLiteral("enqueued")};
    static const QStringList buildingStates{QStringLiteral("building"),  QStringLiteral("uploading"),
                                            QStringLiteral("uploaded"),  QStringLiteral("preparing"),
                                            QStringLiteral("prepared"),  QStringLiteral("processing"),
                                            QStringLiteral("processed"), QStringLiteral("retrying")};
    // Three newest deploys per site; a state in neither list, finished or unknown, is left out.
    auto task = deploysPerSite(3, cancel);
    const QList<Row> rows = co_await task;
    QList<Deployment> active;
    for (const Row &row : rows) {
        if (queuedStates.contains(row.state))
            active.append(deployment(row, DeployPhase::queued()));
        else if (buildingStates.contains(row.state))
            active.append(deployment(row, DeployPhase::building()));
    }
    co_return active;
}

QCoro::Task<QList<Deployment>> NetlifyAPI::recentDeployments(CancellationToken cancel) const
{
    // Five newest deploys per site, keeping only those with an outcome, so deploys still in
    // progress are skipped.
    auto task = deploysPerSite(5, cancel);
    const QList<Row> rows = co_await task;
    QList<Deployment> finished;
    for (const Row &row : rows) {
        if (const auto result = outcome(row))
            finished.append(deployment(row, DeployPhase::finished(*result)));
    }
    co_return finished;
}

// Reads one deploy by its platformID; no outcome means the deploy has not finished.
QCoro::Task<std::optional<DeployOutcome>> NetlifyAPI::outcome(Deployment deployment, CancellationToken cancel) const
{
    const DeployHTTP http(DeployPlatform::netlify, m_token, {}, cancel);
    auto task = http.get<Row>(url({QStringLiteral("deploys"), deployment.platformID}, {}));
    const Row row = co_await task;
    co_return outcome(row);
}
