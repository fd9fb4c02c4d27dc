/*
 * Reads Vercel deployments. list fetches the newest ones in one request, and Row::fromJson reads
 * each entry. activeDeployments and recentDeployments keep the rows whose status is running or
 * finished and build a Deployment from each. outcome(Deployment) fetches one deployment by id and
 * reuses the same row reader and status mapping. When a team id is set, url() adds it to every
 * request.
 */
#include "deploys/platforms/VercelAPI.h"

#include "deploys/DeployHTTP.h"
#include "deploys/platforms/PlatformRequest.h"

// One deployment as either the list answer or the single-deployment answer gives it. The id and
// name are required; the rest may be missing.
struct VercelAPI::Row {
    QString uid;
    QString name;
    // "state" when present, else "readyState", else empty: only the chosen one counts.
    QString status;
    // The creation time as a plain number of milliseconds, range-checked in deployment() before
    // use.
    std::optional<double> created;
    std::optional<QString> inspectorUrl;
    std::optional<QString> commit;
    std::optional<QString> commitMessage;

    static Row fromJson(const QJsonValue &value)
    {
        const QJsonObject object = DeployJson::object(value);
        Row row;
        // The single-deployment answer names its id "id"; the list rows name it "uid".
        if (const auto uid = DeployJson::optionalString(object, QStringLiteral("uid")))
            row.uid = *uid;
        else
            row.uid = DeployJson::string(object, QStringLiteral("id"));
        row.name = DeployJson::string(object, QStringLiteral("name"));
        const auto state = DeployJson::optionalString(object, QStringLiteral("state"));
        const auto readyState = DeployJson::optionalString(object, QStringLiteral("readyState"));
        // An empty "state" still wins over "readyState", since only its presence is tested.
        row.status = state ? *state : readyState.value_or(QString());
        row.created = DeployJson::optionalNumber(object, QStringLiteral("created"));
        row.inspectorUrl = DeployJson::optionalString(object, QStringLiteral("inspectorUrl"));
        if (const auto meta = DeployJson::optionalObject(object, QStringLiteral("meta"))) {
            const auto first = [&meta](std::initializer_list<const char *> keys) -> std::optional<QString> {
                std::optional<QString> found;
                // Every key is read, so a mistyped one fails the answer even after a match.
                for (const char *key : keys) {
                    const auto value = DeployJson::optionalString(*meta, QString::fromLatin1(key));
                    if (!found)
                        found = value;
                }
                return found;
            };
            // Example: a meta object holding only "gitlabCommitSha" gives that value. When several
            // are present, the name listed earlier wins.
            row.commit = first({"githubCommitSha", "gitlabCommitSha", "bitbucketCommitSha"});
            row.commitMessage = first({"githubCommitMessage", "gitlabCommitMessage", "bitbucketCommitMessage"});
        }
        return row;
    }
};

VercelAPI::VercelAPI(QString token, std::optional<QString> teamID, QUrl apiBase)
    : m_token(std::move(token))
    , m_teamID(std::move(teamID))
    , m_apiBase(std::move(apiBase))
{}

QUrl VercelAPI::url(const QString &path, const QString &id, const QList<std::pair<QString, QString>> &query) const
{
    // The path may carry several segments split on "/", so "v6/deployments" becomes two.
    QStringList segments = path.split(QLatin1Char('/'));
    // Callers pass a null QString when there is no id to append.
    if (!id.isNull())
        segments.append(id);
    auto items = PlatformRequest::sortedByName(query);
    // teamId is appended after sorting, so it always ends the query. Example: limit 30 with team T
    // gives the items limit=30, then teamId=T.
    if (m_teamID)
        items.append({QStringLiteral("teamId"), *m_teamID});
    return PlatformRequest::withQuery(PlatformRequest::withSegments(m_apiBase, segments), items);
}

QCoro::Task<QList<VercelAPI::Row>> VercelAPI::list(int limit, CancellationToken cancel) const
{
    const DeployHTTP http(DeployPlatform::vercel, m_token, {}, cancel);
    auto task = http.getJson(
        url(QStringLiteral("v6/deployments"), QString(), {{QStringLiteral("limit"), QString::number(limit)}}));
    const QJsonValue json = co_await task;
    // The answer is an object whose "deployments" array holds the rows.
    co_return PlatformRequest::decoded(DeployPlatform::vercel, [&json] {
        const QJsonObject object = DeployJson::object(json);
        return PlatformRequest::listOf(DeployJson::array(object, QStringLiteral("deployments")), &Row::fromJson);
    });
}

Deployment VercelAPI::deployment(const Row &row, DeployPhase phase)
{
    Deployment deployment;
    deployment.platform = DeployPlatform::vercel;
    deployment.platformID = row.uid;
    deployment.appName = row.name;
    deployment.phase = phase;
    deployment.commit = row.commit;
    deployment.commitMessage = row.commitMessage;
    // Milliseconds since 1970 as a JavaScript date holds them, up to 100,000,000 days on: a
    // number beyond that is no time at all (and beyond qint64 no number to convert). One at
    // or before 1970 is no deployment's either (a -1 would read as a build running since 1969).
    constexpr double latestMilliseconds = 8.64e15;
    // Example: 1500.7 is truncated to 1500 ms after the epoch. A value of 0, a negative number or
    // 9e15 leaves createdAt unset.
    if (row.created && *row.created > 0 && *row.created <= latestMilliseconds)
        deployment.createdAt = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(*row.created), Qt::UTC);
    if (row.inspectorUrl)
        deployment.url = PlatformRequest::webLink(*row.inspectorUrl);
    return deployment;
}

std::optional<DeployOutcome> VercelAPI::outcome(const QString &status)
{
    if (status == QLatin1String("READY"))
        return DeployOutcome::succeeded;
    // BLOCKED counts as a failure rather than as unfinished.
    if (status == QLatin1String("ERROR") || status == QLatin1String("BLOCKED"))
        return DeployOutcome::failed;
    if (status == QLatin1String("CANCELED"))
        return DeployOutcome::cancelled;
    // Every other status, including QUEUED, INITIALIZING and BUILDING, gives no outcome.
    return std::nullopt;
}

QCoro::Task<QList<Deployment>> VercelAPI::activeDeployments(CancellationToken cancel) const
{
    // Only the 30 newest deployments are examined, so a running deployment older than those is not
    // listed.
    auto task = list(30, cancel);
    const QList<Row> rows = co_await task;
    QList<Deployment> active;
    for (const Row &row : rows) {
        // QUEUED and INITIALIZING both count as queued. Any other unfinished status is dropped.
        if (row.status == QLatin1String("QUEUED") || row.status == QLatin1String("INITIALIZING"))
            active.append(deployment(row, DeployPhase::queued()));
        else if (row.status == QLatin1String("BUILDING"))
            active.append(deployment(row, DeployPhase::building()));
    }
    co_return active;
}

QCoro::Task<QList<Deployment>> VercelAPI::recentDeployments(CancellationToken cancel) const
{
    // Examines the 20 newest deployments and keeps those whose status maps to an outcome.
    auto task = list(20, cancel);
    const QList<Row> rows = co_await task;
    QList<Deployment> finished;
    for (const Row &row : rows) {
        if (const auto result = outcome(row.status))
            finished.append(deployment(row, DeployPhase::finished(*result)));
    }
    co_return finished;
}

QCoro::Task<std::optional<DeployOutcome>> VercelAPI::outcome(Deployment deployment, CancellationToken cancel) const
{
    const DeployHTTP http(DeployPlatform::vercel, m_token, {}, cancel);
    // The id is the last path segment. The row reader accepts this answer's "id" in place of
    // "uid".
    auto task = http.get<Row>(url(QStringLiteral("v13/deployments"), deployment.platformID, {}));
    const Row row = co_await task;
    co_return outcome(row.status);
}
