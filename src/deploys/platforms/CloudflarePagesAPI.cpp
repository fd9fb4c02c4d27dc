/*
 * Reads an account's Cloudflare Pages projects and Workers scripts over the v4 REST API and turns
 * them into Deployment and LiveRelease values. Each request builds a DeployHTTP from the stored
 * token and the caller's cancellation token, awaits JSON, and decodes it inside
 * PlatformRequest::decoded using the file-local Row, WorkerRow and Project readers. allProjects
 * pages through the project list and feeds both activeDeployments and recentDeployments.
 * recentDeployments and liveReleases then fan out one request per project or script through
 * concurrentMap. Without Workers access, history falls back to Pages only, while liveReleases
 * fails with a 403.
 */
#include "deploys/platforms/CloudflarePagesAPI.h"

#include "deploys/ConcurrentMap.h"
#include "deploys/DeployDates.h"
#include "deploys/DeployHTTP.h"
#include "deploys/platforms/PlatformRequest.h"

#include <algorithm>
#include <limits>

namespace {

// Links are built as this base plus the account ID, then "/pages/view/<project>/<deployment>" for
// Pages or "/workers/services/view/<script>/production/deployments" for Workers.
const QString dashboard = QStringLiteral("https://dash.cloudflare.com/");

struct Stage {
    QString name;
    QString status;
};

struct Row {
    QString id;
    std::optional<QString> projectName;
    std::optional<QString> createdOn;
    std::optional<Stage> latestStage;
    std::optional<QString> commitHash;
    std::optional<QString> commitMessage;

    // Only "id" is read with DeployJson::string. The commit fields are filled only when both
    // "deployment_trigger" and its "metadata" object are present.
    static Row fromJson(const QJsonValue &value)
    {
        const QJsonObject object = DeployJson::object(value);
        Row row{DeployJson::string(object, QStringLiteral("id")),
                DeployJson::optionalString(object, QStringLiteral("project_name")),
                DeployJson::optionalString(object, QStringLiteral("created_on")),
                std::nullopt,
                std::nullopt,
                std::nullopt};
        if (const auto stage = DeployJson::optionalObject(object, QStringLiteral("latest_stage")))
            row.latestStage = Stage{DeployJson::string(*stage, QStringLiteral("name")),
                                    DeployJson::string(*stage, QStringLiteral("status"))};
        if (const auto trigger = DeployJson::optionalObject(object, QStringLiteral("deployment_trigger"))) {
            if (const auto metadata = DeployJson::optionalObject(*trigger, QStringLiteral("metadata"))) {
                row.commitHash = DeployJson::optionalString(*metadata, QStringLiteral("commit_hash"));
                row.commitMessage = DeployJson::optionalString(*metadata, QStringLiteral("commit_message"));
            }
        }
        return row;
    }
};

// A worker deployment; rows made by a change of the script's secrets are left out.
struct WorkerRow {
    QString id;
    bool bySecretChange = false;
    std::optional<QString> message;
    std::optional<QString> firstVersion;
    std::optional<QString> createdOn;

    static WorkerRow fromJson(const QJsonValue &value)
    {
        const QJsonObject object = DeployJson::object(value);
        WorkerRow row;
        row.id = DeployJson::string(object, QStringLiteral("id"));
        // Every annotation value must be a string, including keys that are never read, or the
        // whole row fails with JsonShapeError.
        if (const auto annotations = DeployJson::optionalObject(object, QStringLiteral("annotations"))) {
            for (auto it = annotations->begin(); it != annotations->end(); ++it) {
                if (!it.value().isString())
                    throw JsonShapeError();
            }
            row.bySecretChange = annotations->value(QStringLiteral("workers/triggered_by")) == QLatin1String("secret");
            row.message = DeployJson::optionalString(*annotations, QStringLiteral("workers/message"));
        }
        if (const auto versions = DeployJson::optionalArray(object, QStringLiteral("versions"))) {
            // Each entry's "version_id" is read even after the first, so a malformed later version
            // still fails the row; only the first is kept.
            for (const QJsonValue &version : *versions) {
                const QString id = DeployJson::string(DeployJson::object(version), QStringLiteral("version_id"));
                if (!row.firstVersion)
                    row.firstVersion = id;
            }
        }
        row.createdOn = DeployJson::optionalString(object, QStringLiteral("created_on"));
        return row;
    }
};

// The envelope's "result", which must be present and not null.
QJsonValue result(const QJsonValue &json)
{
    // A missing or null "result" throws JsonShapeError.
    const QJsonValue value = DeployJson::object(json).value(QStringLiteral("result"));
    if (value.isUndefined() || value.isNull())
        throw JsonShapeError();
    return value;
}

// A "success" status counts as finished only at the "deploy" stage. For example, {name "build",
// status "success"} gives none here, and activeDeployments counts it as in progress. Statuses such
// as "active" or "idle" also give none.
std::optional<DeployOutcome> outcomeOf(const std::optional<Stage> &stage)
{
    if (!stage)
        return std::nullopt;
    if (stage->status == QLatin1String("success") && stage->name == QLatin1String("deploy"))
        return DeployOutcome::succeeded;
    if (stage->status == QLatin1String("failure"))
        return DeployOutcome::failed;
    if (stage->status == QLatin1String("canceled"))
        return DeployOutcome::cancelled;
    return std::nullopt;
}

QList<WorkerRow> workerRows(const QJsonValue &json)
{
    const QJsonObject payload = DeployJson::object(result(json));
    return PlatformRequest::listOf(DeployJson::array(payload, QStringLiteral("deployments")), &WorkerRow::fromJson);
}

} // namespace

struct CloudflarePagesAPI::Project {
    QString name;
    std::optional<Row> latestDeployment;

    // The project name is required, and "latest_deployment" is read through Row::fromJson when
    // present.
    static Project fromJson(const QJsonValue &value)
    {
        const QJsonObject object = DeployJson::object(value);
        Project project{DeployJson::string(object, QStringLiteral("name")), std::nullopt};
        if (const auto latest = DeployJson::optionalObject(object, QStringLiteral("latest_deployment")))
            project.latestDeployment = Row::fromJson(*latest);
        return project;
    }
};

// The clock may be null; liveReleases then reads the current UTC time.
CloudflarePagesAPI::CloudflarePagesAPI(QString token, QString accountID, QUrl apiBase, const Clock *clock)
    : m_token(std::move(token))
    , m_accountID(std::move(accountID))
    , m_apiBase(std::move(apiBase))
    , m_clock(clock)
{}

// The path is the segments "client", "v4", "accounts" and the account ID, followed by the given
// segments, on top of m_apiBase.
QUrl CloudflarePagesAPI::accountUrl(const QStringList &segments) const
{
    return PlatformRequest::withSegments(m_apiBase, QStringList{QStringLiteral("client"), QStringLiteral("v4"),
                                                                QStringLiteral("accounts"), m_accountID} +
                                                        segments);
}

QString CloudflarePagesAPI::dashboardText() const
{
    return dashboard + m_accountID;
}

QList<CloudflarePagesAPI::Script> CloudflarePagesAPI::latestModified(QList<Script> scripts, qsizetype limit)
{
    // A missing or unparsable modified_on sorts as the smallest time, so such scripts come last.
    const auto date = [](const Script &script) {
        const auto parsed = DeployDates::parse(script.modifiedOn);
        return parsed ? parsed->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    };
    // Newest first; the stable sort keeps the input order among scripts with equal times.
    std::stable_sort(scripts.begin(), scripts.end(),
                     [&date](const Script &a, const Script &b) { return date(a) > date(b); });
    // A negative limit gives an empty list; a limit past the size returns every script.
    return scripts.mid(0, std::max<qsizetype>(limit, 0));
}

QList<CloudflarePagesAPI::Script> CloudflarePagesAPI::recentlyModified(const QList<Script> &scripts,
                                                                       const QDateTime &now)
{
    QList<Script> recent;
    for (const Script &script : scripts) {
        const auto modified = DeployDates::parse(script.modifiedOn);
        // Scripts without a parsable date are dropped. A date after `now` gives a negative span
        // and counts as recent.
        if (modified && modified->msecsTo(now) < releaseWindowSeconds * 1000)
            recent.append(script);
    }
    return recent;
}

QCoro::Task<QList<CloudflarePagesAPI::Project>> CloudflarePagesAPI::allProjects(CancellationToken cancel) const
{
    const DeployHTTP http(DeployPlatform::cloudflarePages, m_token, {}, cancel);
    const QUrl base = accountUrl({QStringLiteral("pages"), QStringLiteral("projects")});
    QList<Project> projects;
    // Pages are fetched 10 projects at a time, starting at page 1. For example, total_pages 3 with
    // maxProjectPages above 3 fetches pages 1, 2 and 3.
    for (int page = 1;; ++page) {
        auto task =
            http.getJson(PlatformRequest::withQuery(base, {{QStringLiteral("page"), QString::number(page)},
                                                           {QStringLiteral("per_page"), QStringLiteral("10")}}));
        const QJsonValue json = co_await task;
        const auto [pageProjects, totalPages] = PlatformRequest::decoded(DeployPlatform::cloudflarePages, [&json] {
            const auto list = PlatformRequest::listOf(result(json), &Project::fromJson);
            std::optional<double> total;
            if (const auto info = DeployJson::optionalObject(DeployJson::object(json), QStringLiteral("result_info")))
                total = DeployJson::optionalNumber(*info, QStringLiteral("total_pages"));
            return std::make_pair(list, total);
        });
        projects += pageProjects;
        // Paging stops when "result_info" gives no total_pages, when the page reaches the smaller
        // of the total and maxProjectPages, or when a page comes back empty, so a wrong total
        // cannot loop forever.
        if (!totalPages || page >= std::min<double>(*totalPages, maxProjectPages) || pageProjects.isEmpty())
            break;
    }
    co_return projects;
}

QCoro::Task<QList<Deployment>> CloudflarePagesAPI::activeDeployments(CancellationToken cancel) const
{
    auto task = allProjects(cancel);
    const QList<Project> projects = co_await task;
    QList<Deployment> active;
    for (const Project &project : projects) {
        // Projects with no latest deployment, or whose deployment has no stage, are not reported.
        if (!project.latestDeployment || !project.latestDeployment->latestStage)
            continue;
        const Row &row = *project.latestDeployment;
        const Stage &stage = *row.latestStage;
        // This is the complement of outcomeOf's finished cases: "failure", "canceled" and
        // "success" at the deploy stage are skipped as already done.
        const bool inProgress = stage.status == QLatin1String("active") || stage.status == QLatin1String("idle") ||
                                (stage.status == QLatin1String("success") && stage.name != QLatin1String("deploy"));
        if (!inProgress)
            continue;
        Deployment deployment;
        deployment.platform = DeployPlatform::cloudflarePages;
        deployment.platformID = row.id;
        // The row's own project_name wins over the project's name when both are present.
        deployment.appName = row.projectName.value_or(project.name);
        // Only a stage named "queued" reads as queued; every other in-progress stage reads as
        // building.
        deployment.phase = stage.name == QLatin1String("queued") ? DeployPhase::queued() : DeployPhase::building();
        deployment.commit = row.commitHash;
        deployment.commitMessage = row.commitMessage;
        deployment.createdAt = DeployDates::parse(row.createdOn);
        deployment.url = PlatformRequest::webLink(dashboardText() + QStringLiteral("/pages/view/") + project.name +
                                                  QLatin1Char('/') + row.id);
        // The project name goes into context because outcome needs it to build the
        // single-deployment URL again.
        deployment.context = project.name;
        active.append(deployment);
    }
    co_return active;
}

QCoro::Task<std::optional<DeployOutcome>> CloudflarePagesAPI::outcome(Deployment deployment,
                                                                      CancellationToken cancel) const
{
    // Without a context, the URL cannot be built, so none is returned and no request is made.
    if (!deployment.context)
        co_return std::nullopt;
    const DeployHTTP http(DeployPlatform::cloudflarePages, m_token, {}, cancel);
    auto task = http.getJson(accountUrl({QStringLiteral("pages"), QStringLiteral("projects"), *deployment.context,
                                         QStringLiteral("deployments"), deployment.platformID}));
    const QJsonValue json = co_await task;
    const Row row =
        PlatformRequest::decoded(DeployPlatform::cloudflarePages, [&json] { return Row::fromJson(result(json)); });
    // None means the deployment has not finished yet, or its stage is missing or unrecognised.
    co_return outcomeOf(row.latestStage);
}

QCoro::Task<QList<Deployment>> CloudflarePagesAPI::recentDeployments(CancellationToken cancel) const
{
    auto projectsTask = allProjects(cancel);
    const QList<Project> projects = co_await projectsTask;
    QStringList names;
    for (const Project &project : projects)
        names.append(project.name);
    // The token and dashboard text are copied into locals so each per-item task receives them by
    // value.
    const QString token = m_token;
    const QString dashboardBase = dashboardText();
    const auto listUrl = [this](const QString &name) {
        return PlatformRequest::withQuery(
            accountUrl({QStringLiteral("pages"), QStringLiteral("projects"), name, QStringLiteral("deployments")}),
            {{QStringLiteral("per_page"), QStringLiteral("5")}});
    };
    // Each project name is mapped through concurrentMap with a limit of 6, and each call gets its
    // own child cancellation token.
    auto perProject = concurrentMap<QList<Deployment>>(
        names, 6, cancel, [token, dashboardBase, listUrl](QString name, CancellationToken child) {
            // The inner coroutine takes everything as parameters rather than captures: parameters
            // are copied into the coroutine frame, while captures of a temporary lambda would
            // dangle once it is destroyed.
            return [](QString token, QUrl url, QString name, QString dashboardBase,
                      CancellationToken cancel) -> QCoro::Task<QList<Deployment>> {
                const DeployHTTP http(DeployPlatform::cloudflarePages, token, {}, cancel);
                auto task = http.getJson(url);
                const QJsonValue json = co_await task;
                const QList<Row> rows = PlatformRequest::decoded(DeployPlatform::cloudflarePages, [&json] {
                    return PlatformRequest::listOf(result(json), &Row::fromJson);
                });
                QList<Deployment> finished;
                // Each project lists at most 5 deployments (per_page 5), and only those with a
                // finished outcome are kept.
                for (const Row &row : rows) {
                    const auto result = outcomeOf(row.latestStage);
                    if (!result)
                        continue;
                    Deployment deployment;
                    deployment.platform = DeployPlatform::cloudflarePages;
                    deployment.platformID = row.id;
                    deployment.appName = row.projectName.value_or(name);
                    deployment.phase = DeployPhase::finished(*result);
                    deployment.commit = row.commitHash;
                    deployment.commitMessage = row.commitMessage;
                    deployment.createdAt = DeployDates::parse(row.createdOn);
                    deployment.url = PlatformRequest::webLink(dashboardBase + QStringLiteral("/pages/view/") + name +
                                                              QLatin1Char('/') + row.id);
                    deployment.context = name;
                    finished.append(deployment);
                }
                co_return finished;
            }(token, listUrl(name), name, dashboardBase, child);
        });
    const QList<QList<Deployment>> lists = co_await perProject;
    QList<Deployment> joined;
    for (const auto &list : lists)
        joined += list;
    // Worker history is fetched only after every project list is done, and it is appended after
    // the Pages rows.
    auto workersTask = recentWorkerDeployments(cancel);
    const QList<Deployment> workers = co_await workersTask;
    co_return joined + workers;
}

QCoro::Task<QList<CloudflarePagesAPI::Script>> CloudflarePagesAPI::scripts(CancellationToken cancel) const
{
    const DeployHTTP http(DeployPlatform::cloudflarePages, m_token, {}, cancel);
    auto task = http.getJson(accountUrl({QStringLiteral("workers"), QStringLiteral("scripts")}));
    const QJsonValue json = co_await task;
    // Each script needs an "id"; modified_on stays optional, and a missing one puts the script
    // last in latestModified and out of recentlyModified.
    co_return PlatformRequest::decoded(DeployPlatform::cloudflarePages, [&json] {
        return PlatformRequest::listOf(result(json), [](const QJsonValue &value) {
            const QJsonObject object = DeployJson::object(value);
            return Script{DeployJson::string(object, QStringLiteral("id")),
                          DeployJson::optionalString(object, QStringLiteral("modified_on"))};
        });
    });
}

QCoro::Task<QList<Deployment>> CloudflarePagesAPI::recentWorkerDeployments(CancellationToken cancel) const
{
    std::optional<QList<Script>> all;
    // An unauthorized error leaves `all` empty, so the history shows Pages only; any other error
    // is rethrown to the caller.
    try {
        auto task = scripts(cancel);
        QList<Script> list = co_await task;
        all = std::move(list);
    } catch (const DeployAPIError &error) {
        // A token without Workers access still shows its Pages history.
        if (error.kind() != DeployAPIError::Kind::unauthorized)
            throw;
    }
    if (!all)
        co_return QList<Deployment>();
    const QString token = m_token;
    const QString dashboardBase = dashboardText();
    const auto deploymentsUrl = [this](const QString &id) {
        return accountUrl({QStringLiteral("workers"), QStringLiteral("scripts"), id, QStringLiteral("deployments")});
    };
    // Only the five most recently modified scripts are asked for their deployments.
    auto perScript = concurrentMap<QList<Deployment>>(
        latestModified(*all, 5), 6, cancel,
        [token, dashboardBase, deploymentsUrl](Script script, CancellationToken child) {
            return [](QString token, QUrl url, QString script, QString dashboardBase,
                      CancellationToken cancel) -> QCoro::Task<QList<Deployment>> {
                const DeployHTTP http(DeployPlatform::cloudflarePages, token, {}, cancel);
                auto task = http.getJson(url);
                const QJsonValue json = co_await task;
                const QList<WorkerRow> rows =
                    PlatformRequest::decoded(DeployPlatform::cloudflarePages, [&json] { return workerRows(json); });
                QList<Deployment> list;
                for (const WorkerRow &row : rows) {
                    // Secret-change rows are skipped before the cap, so up to five real
                    // deployments per script are kept.
                    if (row.bySecretChange)
                        continue;
                    if (list.size() == 5)
                        break;
                    Deployment deployment;
                    deployment.platform = DeployPlatform::cloudflarePages;
                    // The id is scoped by the script name, so Deployment::id reads
                    // "<platform>:<script>:<deployment>".
                    deployment.platformID = script + QLatin1Char(':') + row.id;
                    deployment.appName = script;
                    // Each listed Worker deployment counts as succeeded, and its first version ID
                    // fills the commit field.
                    deployment.phase = DeployPhase::finished(DeployOutcome::succeeded);
                    deployment.commit = row.firstVersion;
                    deployment.commitMessage = row.message;
                    deployment.createdAt = DeployDates::parse(row.createdOn);
                    // The link opens the script's production deployments page, not the single
                    // deployment.
                    deployment.url =
                        PlatformRequest::webLink(dashboardBase + QStringLiteral("/workers/services/view/") + script +
                                                 QStringLiteral("/production/deployments"));
                    list.append(deployment);
                }
                co_return list;
            }(token, deploymentsUrl(script.id), script.id, dashboardBase, child);
        });
    const QList<QList<Deployment>> lists = co_await perScript;
    QList<Deployment> joined;
    for (const auto &list : lists)
        joined += list;
    co_return joined;
}

QCoro::Task<QList<LiveRelease>> CloudflarePagesAPI::liveReleases(CancellationToken cancel) const
{
    std::optional<QList<Script>> all;
    try {
        auto task = scripts(cancel);
        QList<Script> list = co_await task;
        all = std::move(list);
    } catch (const DeployAPIError &error) {
        if (error.kind() != DeployAPIError::Kind::unauthorized)
            throw;
    }
    // Here Workers access is required, so an unauthorized token becomes a 403 error whose text
    // names the permission to add.
    if (!all)
        throw DeployAPIError::http(DeployPlatform::cloudflarePages, 403,
                                   QString::fromUtf8("add Account \u00b7 Workers Scripts \u00b7 Read to the token to "
                                                     "watch Workers"));
    // An injected clock takes precedence, so the release window can be checked against a fixed
    // time.
    const QDateTime now = m_clock ? m_clock->now() : QDateTime::currentDateTimeUtc();
    const QList<Script> recent = recentlyModified(*all, now);
    // When no script was modified inside the window, no deployment requests are sent.
    if (recent.isEmpty())
        co_return QList<LiveRelease>();
    const QString token = m_token;
    const QString dashboardBase = dashboardText();
    const auto deploymentsUrl = [this](const QString &id) {
        return accountUrl({QStringLiteral("workers"), QStringLiteral("scripts"), id, QStringLiteral("deployments")});
    };
    auto perScript = concurrentMap<std::optional<LiveRelease>>(
        recent, 6, cancel, [token, dashboardBase, deploymentsUrl](Script script, CancellationToken child) {
            return [](QString token, QUrl url, QString script, QString dashboardBase,
                      CancellationToken cancel) -> QCoro::Task<std::optional<LiveRelease>> {
                const DeployHTTP http(DeployPlatform::cloudflarePages, token, {}, cancel);
                auto task = http.getJson(url);
                const QJsonValue json = co_await task;
                const QList<WorkerRow> rows =
                    PlatformRequest::decoded(DeployPlatform::cloudflarePages, [&json] { return workerRows(json); });
                // The first row in the API's order that is not a secret change becomes the
                // script's release, and its version is cut to the first 8 characters.
                for (const WorkerRow &row : rows) {
                    if (row.bySecretChange)
                        continue;
                    LiveRelease release;
                    release.platform = DeployPlatform::cloudflarePages;
                    // The id carries its own prefix, as LiveRelease requires for uniqueness across
                    // platforms.
                    release.id = QStringLiteral("cloudflarePages:worker:") + row.id;
                    release.appName = script;
                    if (row.firstVersion)
                        release.version = row.firstVersion->left(8);
                    release.createdAt = DeployDates::parse(row.createdOn);
                    release.url = PlatformRequest::webLink(dashboardBase + QStringLiteral("/workers/services/view/") +
                                                           script + QStringLiteral("/production/deployments"));
                    co_return release;
                }
                co_return std::nullopt;
            }(token, deploymentsUrl(script.id), script.id, dashboardBase, child);
        });
    const QList<std::optional<LiveRelease>> releases = co_await perScript;
    QList<LiveRelease> live;
    // Scripts whose rows were all secret changes, or that had no rows, yield none and are left
    // out.
    for (const auto &release : releases) {
        if (release)
            live.append(*release);
    }
    co_return live;
}
