/*
 * Reads Railway deployments through its GraphQL endpoint and turns them into Deployment values.
 * Each request goes through query(), which keeps the raw data and the first error message, and
 * payload() then decodes that answer or throws. rows() gets the project ids from the shared list
 * cache, sends one document with an aliased field per project, and flattens the answers back into
 * project order. activeDeployments and recentDeployments choose the document and map statuses to
 * phases; outcome(Deployment) asks for one deployment's status by id.
 */
#include "deploys/platforms/RailwayAPI.h"

#include "deploys/DeployDates.h"
#include "deploys/DeployHTTP.h"
#include "deploys/platforms/PlatformRequest.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

// Only id and status are required; commit details come from the optional meta object and the name
// from the optional service object, and a service that is present must carry a name.
struct RailwayAPI::Row {
    QString id;
    QString status;
    std::optional<QString> createdAt;
    std::optional<QString> projectId;
    std::optional<QString> serviceId;
    std::optional<QString> commitHash;
    std::optional<QString> commitMessage;
    std::optional<QString> serviceName;

    static Row fromJson(const QJsonValue &value)
    {
        const QJsonObject object = DeployJson::object(value);
        Row row{DeployJson::string(object, QStringLiteral("id")),
                DeployJson::string(object, QStringLiteral("status")),
                DeployJson::optionalString(object, QStringLiteral("createdAt")),
                DeployJson::optionalString(object, QStringLiteral("projectId")),
                DeployJson::optionalString(object, QStringLiteral("serviceId")),
                std::nullopt,
                std::nullopt,
                std::nullopt};
        if (const auto meta = DeployJson::optionalObject(object, QStringLiteral("meta"))) {
            row.commitHash = DeployJson::optionalString(*meta, QStringLiteral("commitHash"));
            row.commitMessage = DeployJson::optionalString(*meta, QStringLiteral("commitMessage"));
        }
        if (const auto service = DeployJson::optionalObject(object, QStringLiteral("service")))
            row.serviceName = DeployJson::string(*service, QStringLiteral("name"));
        return row;
    }
};

// An answer's "data" (absent or null when missing) and the first error's message.
struct RailwayAPI::Answer {
    QJsonValue data;
    std::optional<QString> firstError;
};

namespace {

// The payload `decode` reads from the answer's data. The data is read first, so an
// answer whose data is malformed is unreadable whatever its errors say; then the first
// error decides (not authorized, or unreadable); then missing data is unreadable.
template <typename Decode>
auto payload(const RailwayAPI::Answer &answer, Decode decode) -> decltype(decode(QJsonValue()))
{
    std::optional<decltype(decode(QJsonValue()))> decodedData;
    if (!answer.data.isUndefined() && !answer.data.isNull())
        decodedData = PlatformRequest::decoded(DeployPlatform::railway, [&] { return decode(answer.data); });
    // Any error fails the call even when the data decoded: a message containing "not authorized"
    // in any case becomes unauthorized, every other message invalidResponse.
    if (answer.firstError) {
        if (answer.firstError->contains(QLatin1String("not authorized"), Qt::CaseInsensitive))
            throw DeployAPIError::unauthorized(DeployPlatform::railway);
        throw DeployAPIError::invalidResponse(DeployPlatform::railway);
    }
    // Reached only when there were no errors and the data was absent or null.
    if (!decodedData)
        throw DeployAPIError::invalidResponse(DeployPlatform::railway);
    return *decodedData;
}

const QString dashboard = QStringLiteral("https://railway.com");

// Builds a GraphQL string literal by letting the JSON writer escape the id inside a one-element
// array and then cutting off the brackets; the id a"b becomes "a\"b" with its quote escaped.
// Shorter output than four bytes falls back to an empty literal.
QString quoted(const QString &id)
{
    const QByteArray array = QJsonDocument(QJsonArray{id}).toJson(QJsonDocument::Compact);
    // "[" and "]" around the one string literal.
    if (array.size() < 4)
        return QStringLiteral("\"\"");
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// Each id gets alias p followed by its index on its own field, so ids {x, y} give query { p0:
// field("x") { edges … } p1: field("y") { edges … } }, and every field asks for the node selection
// that Row::fromJson reads.
template <typename Field> QString batchedQuery(const QStringList &projectIDs, Field field)
{
    QStringList items;
    for (qsizetype i = 0; i < projectIDs.size(); ++i)
        items.append(QStringLiteral("p") + QString::number(i) + QStringLiteral(": ") + field(quoted(projectIDs[i])) +
                     QStringLiteral(" { edges { node { id status createdAt projectId serviceId meta service { name } "
                                    "} } }"));
    return QStringLiteral("query { ") + items.join(QLatin1Char(' ')) + QStringLiteral(" }");
}

// Collects the node of each edge; the connection must be an object holding an edges array.
QList<QJsonValue> nodes(const QJsonValue &connection)
{
    QList<QJsonValue> list;
    for (const QJsonValue &edge : DeployJson::array(DeployJson::object(connection), QStringLiteral("edges")))
        list.append(DeployJson::object(edge).value(QStringLiteral("node")));
    return list;
}

} // namespace

RailwayAPI::RailwayAPI(QString token, QUrl apiBase, DeployListCache &cache)
    : m_token(std::move(token))
    , m_apiBase(std::move(apiBase))
    , m_cache(&cache)
{}

QString RailwayAPI::deploymentsQuery(const QStringList &projectIDs)
{
    return batchedQuery(projectIDs, [](const QString &id) {
        // Up to 20 deployments per project, filtered by the server to the statuses that
        // activeDeployments sorts into queued and building.
        return QStringLiteral("deployments(first: 20, input: { projectId: ") + id +
               QStringLiteral(", status: { in: [QUEUED, WAITING, INITIALIZING, NEEDS_APPROVAL, BUILDING, DEPLOYING] } "
                              "})");
    });
}

QString RailwayAPI::recentDeploymentsQuery(const QStringList &projectIDs)
{
    return batchedQuery(projectIDs, [](const QString &id) {
        // Up to 10 newest deployments per project with no status filter; recentDeployments keeps
        // the finished ones.
        return QStringLiteral("deployments(first: 10, input: { projectId: ") + id + QStringLiteral(" })");
    });
}

QCoro::Task<RailwayAPI::Answer> RailwayAPI::query(QString document, QJsonObject variables,
                                                  CancellationToken cancel) const
{
    const DeployHTTP http(DeployPlatform::railway, m_token, {}, cancel);
    // Every request is a POST to apiBase/graphql/v2 carrying the document and the variables in one
    // JSON body.
    const QUrl endpoint = PlatformRequest::withSegments(m_apiBase, {QStringLiteral("graphql"), QStringLiteral("v2")});
    auto task = http.postJson(endpoint, QJsonDocument(QJsonObject{{QStringLiteral("query"), document},
                                                                  {QStringLiteral("variables"), variables}}));
    const QJsonValue json = co_await task;
    co_return PlatformRequest::decoded(DeployPlatform::railway, [&json] {
        const QJsonObject object = DeployJson::object(json);
        Answer answer{object.value(QStringLiteral("data")), std::nullopt};
        // Every error must be an object with a message string, or the whole answer is
        // invalidResponse; only the first message is kept.
        if (const auto errors = DeployJson::optionalArray(object, QStringLiteral("errors"))) {
            for (const QJsonValue &error : *errors) {
                const QString message = DeployJson::string(DeployJson::object(error), QStringLiteral("message"));
                if (!answer.firstError)
                    answer.firstError = message;
            }
        }
        return answer;
    });
}

QCoro::Task<QStringList> RailwayAPI::cachedProjectIDs(CancellationToken cancel) const
{
    const QString key = DeployListCache::key(QStringLiteral("railway"), m_token);
    // The loader runs only when the cache, keyed by platform and token, needs the list; it
    // collects the id of every project in every workspace of the token's account, in answer order.
    auto task = m_cache->value<QStringList>(key, [this, cancel]() -> QCoro::Task<QStringList> {
        auto answer =
            query(QStringLiteral("query { me { workspaces { projects { edges { node { id } } } } } }"), {}, cancel);
        const Answer me = co_await answer;
        co_return payload(me, [](const QJsonValue &data) {
            QStringList ids;
            const QJsonObject me = DeployJson::object(DeployJson::object(data), QStringLiteral("me"));
            for (const QJsonValue &workspace : DeployJson::array(me, QStringLiteral("workspaces"))) {
                const QJsonValue projects = DeployJson::object(workspace).value(QStringLiteral("projects"));
                for (const QJsonValue &node : nodes(projects))
                    ids.append(DeployJson::string(DeployJson::object(node), QStringLiteral("id")));
            }
            return ids;
        });
    });
    co_return co_await task;
}

QCoro::Task<QList<RailwayAPI::Row>> RailwayAPI::rows(bool recent, CancellationToken cancel) const
{
    auto idsTask = cachedProjectIDs(cancel);
    const QStringList ids = co_await idsTask;
    // With no projects, an empty list is returned and no document with zero fields is sent.
    if (ids.isEmpty())
        co_return QList<Row>();
    auto answer = query(recent ? recentDeploymentsQuery(ids) : deploymentsQuery(ids), {}, cancel);
    const Answer lists = co_await answer;
    co_return payload(lists, [](const QJsonValue &data) {
        const QJsonObject aliases = DeployJson::object(data);
        // QJsonObject gives its keys in string order, where p10 sorts before p2; comparing the
        // number after "p" turns p0, p1, p10, p2 into p0, p1, p2, p10.
        QStringList keys = aliases.keys();
        // p0, p1, …, p10 in the order of the project list.
        std::stable_sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) {
            return a.mid(1).toLongLong() < b.mid(1).toLongLong();
        });
        QList<Row> list;
        for (const QString &alias : keys) {
            for (const QJsonValue &node : nodes(aliases.value(alias)))
                list.append(Row::fromJson(node));
        }
        return list;
    });
}

// SLEEPING counts as success, and REMOVED, REMOVING and SKIPPED as cancelled; any other status,
// including queued and building ones, gives no outcome.
std::optional<DeployOutcome> RailwayAPI::outcome(const QString &status)
{
    if (status == QLatin1String("SUCCESS") || status == QLatin1String("SLEEPING"))
        return DeployOutcome::succeeded;
    if (status == QLatin1String("FAILED") || status == QLatin1String("CRASHED"))
        return DeployOutcome::failed;
    if (status == QLatin1String("REMOVED") || status == QLatin1String("REMOVING") || status == QLatin1String("SKIPPED"))
        return DeployOutcome::cancelled;
    return std::nullopt;
}

// A deployment without a service is named "Railway service"; the dashboard link needs both the
// project and service ids, and there is no link otherwise.
Deployment RailwayAPI::make(const Row &row, DeployPhase phase)
{
    Deployment deployment;
    deployment.platform = DeployPlatform::railway;
    deployment.platformID = row.id;
    deployment.appName = row.serviceName.value_or(QStringLiteral("Railway service"));
    deployment.phase = phase;
    deployment.commit = row.commitHash;
    deployment.commitMessage = row.commitMessage;
    deployment.createdAt = DeployDates::parse(row.createdAt);
    if (row.projectId && row.serviceId)
        deployment.url =
            PlatformRequest::webLink(dashboard + QStringLiteral("/project/") + *row.projectId +
                                     QStringLiteral("/service/") + *row.serviceId + QStringLiteral("?id=") + row.id);
    return deployment;
}

QCoro::Task<QList<Deployment>> RailwayAPI::activeDeployments(CancellationToken cancel) const
{
    static const QStringList queued{QStringLiteral("QUEUED"), QStringLiteral("WAITING"), QStringLiteral("INITIALIZING"),
                                    QStringLiteral("NEEDS_APPROVAL")};
    static const QStringList building{QStringLiteral("BUILDING"), QStringLiteral("DEPLOYING")};
    // The server has already limited the statuses, and the two lists split them: INITIALIZING is
    // queued, DEPLOYING is building.
    auto task = rows(false, cancel);
    const QList<Row> list = co_await task;
    QList<Deployment> active;
    for (const Row &row : list) {
        if (queued.contains(row.status))
            active.append(make(row, DeployPhase::queued()));
        else if (building.contains(row.status))
            active.append(make(row, DeployPhase::building()));
    }
    co_return active;
}

QCoro::Task<QList<Deployment>> RailwayAPI::recentDeployments(CancellationToken cancel) const
{
    // Up to ten newest deployments per project in any status, so those still in progress are
    // dropped below when outcome gives none.
    auto task = rows(true, cancel);
    const QList<Row> list = co_await task;
    QList<Deployment> finished;
    for (const Row &row : list) {
        // A removed deployment had gone live before it was replaced, so the history lists
        // it as succeeded, while its own outcome, asked when it leaves the active list, is
        // cancelled.
        if (row.status == QLatin1String("REMOVED") || row.status == QLatin1String("REMOVING"))
            finished.append(make(row, DeployPhase::finished(DeployOutcome::succeeded)));
        else if (const auto result = outcome(row.status))
            finished.append(make(row, DeployPhase::finished(*result)));
    }
    co_return finished;
}

QCoro::Task<std::optional<DeployOutcome>> RailwayAPI::outcome(Deployment deployment, CancellationToken cancel) const
{
    // The id travels as a GraphQL variable instead of being spliced into the document.
    auto task = query(QStringLiteral("query($id: String!) { deployment(id: $id) { status } }"),
                      QJsonObject{{QStringLiteral("id"), deployment.platformID}}, cancel);
    const Answer single = co_await task;
    // A missing deployment object or status string makes decoding fail, which payload turns into
    // invalidResponse.
    const QString status = payload(single, [](const QJsonValue &data) {
        const QJsonObject single = DeployJson::object(DeployJson::object(data), QStringLiteral("deployment"));
        return DeployJson::string(single, QStringLiteral("status"));
    });
    co_return outcome(status);
}
