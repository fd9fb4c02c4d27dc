/*
 * Tests CloudflarePagesAPI against a LocalHttpServer that answers with canned Cloudflare v4 JSON,
 * using a FakeClock for cases measured against now. Helpers in the anonymous namespace build
 * envelope bodies, Pages project and deployment rows, Workers scripts and Workers deployment rows.
 * Each test registers the answers it needs, runs client calls to their end with finish, then
 * checks the results and the exact requests the server recorded. init gives each test a fresh
 * server and clock, so routes and recorded requests never carry over between tests or data rows.
 */
#include "deploys/platforms/CloudflarePagesAPI.h"
#include "deploys/platforms/PlatformTestSupport.h"
#include "support/FakeClock.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Path prefix for account acc1, the account client() builds every client with.
const QString account = QStringLiteral("/client/v4/accounts/acc1");

// Wraps a result in a success envelope; result_info is added only when totalPages is given, so
// leaving it out tests a list without paging data.
QByteArray envelope(const QJsonValue &result, std::optional<QJsonValue> totalPages = std::nullopt)
{
    QJsonObject object{{"success", true}, {"errors", QJsonArray()}, {"messages", QJsonArray()}, {"result", result}};
    if (totalPages)
        object.insert("result_info", QJsonObject{{"page", 1}, {"per_page", 10}, {"total_pages", *totalPages}});
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A Pages deployment whose stage name and status vary; the project name, date and git trigger are
// fixed, and the expected time of 10:00:00 in projectsBecomeDeployments shows the .654321 fraction
// is dropped.
QJsonObject row(const QString &id, const QString &stage, const QString &status)
{
    return QJsonObject{{"id", id},
                       {"project_name", "docs"},
                       {"environment", "production"},
                       {"created_on", "2024-05-01T10:00:00.654321Z"},
                       {"latest_stage", QJsonObject{{"name", stage}, {"status", status}, {"started_on", QJsonValue()}}},
                       {"deployment_trigger", QJsonObject{{"type", "github:push"},
                                                          {"metadata", QJsonObject{{"branch", "main"},
                                                                                   {"commit_hash", "c0ffee12"},
                                                                                   {"commit_message", "Docs"}}}}}};
}

// latest_deployment is always present, and null when no latest row is given.
QJsonObject project(const QString &name, std::optional<QJsonObject> latest = std::nullopt)
{
    QJsonObject object{{"name", name}, {"subdomain", name + ".pages.dev"}};
    object.insert("latest_deployment", latest ? QJsonValue(*latest) : QJsonValue());
    return object;
}

// Target of page n of the project list, query included, ten projects per page.
QString projectsPage(int page)
{
    return account + QStringLiteral("/pages/projects?page=%1&per_page=10").arg(page);
}

// modified_on is left out entirely for an undated script rather than set to null.
QJsonObject script(const QString &id, std::optional<QString> modified)
{
    QJsonObject object{{"id", id}, {"etag", "e"}};
    if (modified)
        object.insert("modified_on", *modified);
    return object;
}

// A Workers deployment row with varying annotations and versions; its fixed created_on is the time
// the expected Deployment and LiveRelease check.
QJsonObject workerRow(const QString &id, const QJsonValue &annotations, const QJsonValue &versions)
{
    return QJsonObject{{"id", id},
                       {"source", "wrangler"},
                       {"strategy", "percentage"},
                       {"annotations", annotations},
                       {"versions", versions},
                       {"created_on", "2026-03-02T08:58:00.000000Z"}};
}

// A single version taking all the traffic, whose id becomes the commit or release version.
QJsonArray versions(const QString &id)
{
    return QJsonArray{QJsonObject{{"version_id", id}, {"percentage", 100}}};
}

} // namespace

class TestCloudflarePagesApi : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LocalHttpServer> m_server;
    std::unique_ptr<FakeClock> m_clock;

    // Each call builds a new client with token cf-token, account acc1, the server URL as API base
    // and the current clock.
    CloudflarePagesAPI client() const
    {
        return CloudflarePagesAPI(QStringLiteral("cf-token"), QStringLiteral("acc1"), QUrl(m_server->url(QString())),
                                  m_clock.get());
    }
    // Counts by path without the query, so all pages of a list count together.
    int requestsTo(const QString &path) const
    {
        int count = 0;
        for (const auto &request : m_server->requests())
            count += request.path() == path ? 1 : 0;
        return count;
    }
    // An ISO timestamp secondsBeforeNow before the clock's now; a negative value gives a time in
    // the future.
    QString iso(qint64 secondsBeforeNow) const
    {
        return m_clock->now().addSecs(-secondsBeforeNow).toString(Qt::ISODate);
    }

private Q_SLOTS:
    // Runs before every test function and every data row, so each starts with no routes and no
    // recorded requests.
    void init()
    {
        m_server = std::make_unique<LocalHttpServer>();
        QVERIFY(m_server->isListening());
        m_clock = std::make_unique<FakeClock>();
    }
    void cleanup()
    {
        m_server.reset();
        m_clock.reset();
    }

    void requestLines()
    {
        m_server->respondJson("GET", projectsPage(1), envelope(QJsonArray{project("docs")}, 1));
        m_server->respondJson("GET", account + "/pages/projects/docs/deployments", envelope(QJsonArray()));
        m_server->respondJson("GET", account + "/workers/scripts", envelope(QJsonArray()));
        // The context my site appears percent-encoded in the outcome path.
        m_server->respondJson("GET", account + "/pages/projects/my%20site/deployments/d1",
                              envelope(row("d1", "deploy", "success")));
        const CloudflarePagesAPI cloudflare = client();
        VERIFY_DONE(finish(cloudflare.activeDeployments({})));
        VERIFY_DONE(finish(cloudflare.recentDeployments({})));
        VERIFY_DONE(
            finish(cloudflare.outcome(produced(DeployPlatform::cloudflarePages, "d1", QStringLiteral("my site")), {})));
        VERIFY_DONE(finish(cloudflare.liveReleases({})));
        QStringList targets;
        for (const auto &request : m_server->requests()) {
            targets.append(request.target);
            QCOMPARE(request.header("Authorization"), QByteArray("Bearer cf-token"));
            QCOMPARE(request.header("Accept"), QByteArray("application/json"));
        }
        // activeDeployments reads page 1 of projects; recentDeployments reads it again, then docs'
        // history with per_page=5 and the script list; outcome reads only the one deployment;
        // liveReleases reads only the script list, since no script is listed.
        QCOMPARE(targets.join(' '),
                 QStringList({projectsPage(1), projectsPage(1), account + "/pages/projects/docs/deployments?per_page=5",
                              account + "/workers/scripts", account + "/pages/projects/my%20site/deployments/d1",
                              account + "/workers/scripts"})
                     .join(' '));
    }

    void projectPaging_data()
    {
        QTest::addColumn<std::optional<QJsonValue>>("totalPages");
        QTest::addColumn<int>("emptyFrom");
        QTest::addColumn<int>("pages");
        // never lies past the 40 pages served, so no page comes back empty.
        const int never = 100;
        QTest::newRow("3 pages") << std::optional<QJsonValue>(3) << never << 3;
        // The client stops after twenty pages even when total_pages says more.
        QTest::newRow("35 pages, twenty read") << std::optional<QJsonValue>(35) << never << 20;
        // Missing, null, 0 and 1 all read as a single page.
        QTest::newRow("no result_info") << std::optional<QJsonValue>() << never << 1;
        QTest::newRow("total_pages null") << std::optional<QJsonValue>(QJsonValue()) << never << 1;
        QTest::newRow("total_pages 0") << std::optional<QJsonValue>(0) << never << 1;
        QTest::newRow("total_pages 1") << std::optional<QJsonValue>(1) << never << 1;
        // Page 3 is empty though total_pages is 5, so reading stops once it has been fetched:
        // three requests.
        QTest::newRow("empty page ends it") << std::optional<QJsonValue>(5) << 3 << 3;
    }
    void projectPaging()
    {
        QFETCH(std::optional<QJsonValue>, totalPages);
        QFETCH(int, emptyFrom);
        QFETCH(int, pages);
        // All 40 pages are served, so the request count shows where the client stopped rather than
        // where answers ran out.
        for (int page = 1; page <= 40; ++page) {
            const QJsonArray projects =
                page >= emptyFrom ? QJsonArray() : QJsonArray{project(QStringLiteral("p%1").arg(page))};
            QByteArray body = envelope(projects, totalPages);
            // For the null case result_info is replaced by one holding only total_pages: null,
            // without page or per_page.
            if (totalPages && totalPages->isNull()) {
                QJsonObject object = QJsonDocument::fromJson(body).object();
                object.insert("result_info", QJsonObject{{"total_pages", QJsonValue()}});
                body = QJsonDocument(object).toJson();
            }
            m_server->respondJson("GET", projectsPage(page), body);
        }
        const CloudflarePagesAPI cloudflare = client();
        VERIFY_DONE(finish(cloudflare.activeDeployments({})));
        QCOMPARE(requestsTo(account + "/pages/projects"), pages);
    }

    void stages_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::addColumn<QString>("status");
        QTest::addColumn<std::optional<DeployPhase>>("active");
        QTest::addColumn<std::optional<DeployOutcome>>("finished");
        // skipped means the row is absent from the active list; none means no outcome, so it is
        // absent from recent too.
        const std::optional<DeployPhase> skipped;
        const std::optional<DeployOutcome> none;
        const auto queued = std::optional(DeployPhase::queued());
        const auto building = std::optional(DeployPhase::building());
        QTest::newRow("queued active") << "queued"
                                       << "active" << queued << none;
        QTest::newRow("queued idle") << "queued"
                                     << "idle" << queued << none;
        QTest::newRow("build active") << "build"
                                      << "active" << building << none;
        // A successful build stage is still building, since the deploy stage has yet to run.
        QTest::newRow("build success") << "build"
                                       << "success" << building << none;
        QTest::newRow("deploy active") << "deploy"
                                       << "active" << building << none;
        // Only a successful deploy stage counts as succeeded.
        QTest::newRow("deploy success") << "deploy"
                                        << "success" << skipped << std::optional(DeployOutcome::succeeded);
        QTest::newRow("build failure") << "build"
                                       << "failure" << skipped << std::optional(DeployOutcome::failed);
        // The API's canceled maps to cancelled in either stage.
        QTest::newRow("deploy canceled") << "deploy"
                                         << "canceled" << skipped << std::optional(DeployOutcome::cancelled);
        QTest::newRow("build canceled") << "build"
                                        << "canceled" << skipped << std::optional(DeployOutcome::cancelled);
        // Status matching is case-sensitive: Active makes the row neither active nor finished.
        QTest::newRow("build Active") << "build"
                                      << "Active" << skipped << none;
    }
    void stages()
    {
        QFETCH(QString, stage);
        QFETCH(QString, status);
        QFETCH(std::optional<DeployPhase>, active);
        QFETCH(std::optional<DeployOutcome>, finished);
        // The same row serves as the project's latest deployment, its history and the single
        // deployment outcome reads.
        m_server->respondJson("GET", projectsPage(1),
                              envelope(QJsonArray{project("docs", row("d1", stage, status))}, 1));
        m_server->respondJson("GET", account + "/pages/projects/docs/deployments",
                              envelope(QJsonArray{row("d1", stage, status)}));
        m_server->respondJson("GET", account + "/pages/projects/docs/deployments/d1",
                              envelope(row("d1", stage, status)));
        m_server->respondJson("GET", account + "/workers/scripts", "{}", 403);
        const CloudflarePagesAPI cloudflare = client();
        const auto activeList = finish(cloudflare.activeDeployments({}));
        VERIFY_DONE(activeList);
        QCOMPARE(activeList->value->size(), active ? 1 : 0);
        if (active)
            QCOMPARE(activeList->value->first().phase, *active);
        // A token without Workers access still gets the Pages history.
        const auto recent = finish(cloudflare.recentDeployments({}));
        VERIFY_DONE(recent);
        // recent holds the row only when its stage finished.
        QCOMPARE(recent->value->size(), finished ? 1 : 0);
        if (finished)
            QCOMPARE(recent->value->first().phase, DeployPhase::finished(*finished));
        const auto outcome =
            finish(cloudflare.outcome(produced(DeployPlatform::cloudflarePages, "d1", QStringLiteral("docs")), {}));
        VERIFY_DONE(outcome);
        // outcome is nullopt for any unfinished stage and the row's outcome otherwise.
        QCOMPARE(*outcome->value, finished);
    }

    void projectsBecomeDeployments()
    {
        // site-b's latest row has no project_name or trigger and a date that does not parse; it
        // still appears, named after its project, with commit, message and date empty.
        QJsonObject noName = row("d2", "queued", "idle");
        noName.remove("project_name");
        noName.remove("deployment_trigger");
        noName.insert("created_on", "soon");
        // site-d's latest row has latest_stage null and is dropped, as is site-c with no latest
        // deployment, leaving two.
        QJsonObject noStage = row("d3", "build", "active");
        noStage.insert("latest_stage", QJsonValue());
        m_server->respondJson(
            "GET", projectsPage(1),
            envelope(QJsonArray{project("site-a", row("d1", "build", "active")), project("site-b", noName),
                                project("site-c"), project("site-d", noStage)},
                     1));
        const CloudflarePagesAPI cloudflare = client();
        const auto outcome = finish(cloudflare.activeDeployments({}));
        VERIFY_DONE(outcome);
        const QList<Deployment> &list = *outcome->value;
        QCOMPARE(list.size(), 2);
        // The app name docs comes from the row's project_name, while the dashboard URL and the
        // context use the project name site-a.
        const Deployment expected{DeployPlatform::cloudflarePages,
                                  "d1",
                                  "docs",
                                  DeployPhase::building(),
                                  QStringLiteral("c0ffee12"),
                                  QStringLiteral("Docs"),
                                  utc(2024, 5, 1, 10, 0, 0),
                                  QUrl("https://dash.cloudflare.com/acc1/pages/view/site-a/d1"),
                                  QStringLiteral("site-a")};
        QCOMPARE(list[0], expected);
        QCOMPARE(list[1].appName, QStringLiteral("site-b"));
        QCOMPARE(list[1].phase, DeployPhase::queued());
        QVERIFY(!list[1].commit && !list[1].commitMessage && !list[1].createdAt);
    }

    void outcomeWithoutContextSendsNothing()
    {
        const CloudflarePagesAPI cloudflare = client();
        // Without a context, outcome gives nullopt and sends no request at all.
        const auto outcome = finish(cloudflare.outcome(produced(DeployPlatform::cloudflarePages, "w:1"), {}));
        VERIFY_DONE(outcome);
        QVERIFY(!outcome->value->has_value());
        QCOMPARE(m_server->requestCount(), 0);
    }

    void workerHistoryReadsTheFiveNewestScripts()
    {
        m_server->respondJson("GET", projectsPage(1), envelope(QJsonArray(), 1));
        // Seven scripts: one undated, one with an unparsable date, a tie on 2026-02-01, and s-new,
        // the newest, with a fractional second.
        QJsonArray scripts{script("s-undated", std::nullopt),         script("s-old", "2026-01-01T00:00:00Z"),
                           script("s-new", "2026-03-01T00:00:00.5Z"), script("s-tie1", "2026-02-01T00:00:00Z"),
                           script("s-tie2", "2026-02-01T00:00:00Z"),  script("s-bad", "yesterday"),
                           script("s-mid", "2026-02-15T00:00:00Z")};
        m_server->respondJson("GET", account + "/workers/scripts", envelope(scripts));
        // r1 is a secret-only change and is dropped; r2 carries a message; r3 has no versions.
        QJsonArray rows{workerRow("r1", QJsonObject{{"workers/triggered_by", "secret"}}, versions("v-secret"))};
        for (int i = 2; i <= 8; ++i)
            rows.append(workerRow(
                QStringLiteral("r%1").arg(i),
                i == 2 ? QJsonValue(QJsonObject{{"workers/message", "Fix cron"}, {"workers/triggered_by", "Secret"}})
                       : QJsonValue(),
                i == 3 ? QJsonValue(QJsonArray()) : QJsonValue(versions("0123456789abcdef"))));
        // With five dated scripts, the undated and unparsable ones fall outside the five newest
        // and are never read.
        for (const char *id : {"s-new", "s-mid", "s-tie1", "s-tie2", "s-old"})
            m_server->respondJson(
                "GET", account + "/workers/scripts/" + id + "/deployments",
                envelope(QJsonObject{{"deployments", id == QByteArray("s-new") ? rows : QJsonArray()}}));
        const CloudflarePagesAPI cloudflare = client();
        const auto outcome = finish(cloudflare.recentDeployments({}));
        VERIFY_DONE(outcome);
        QStringList scriptsRead;
        for (const auto &request : m_server->requests()) {
            if (request.path().endsWith(QLatin1String("/deployments")))
                scriptsRead.append(request.path().section('/', -2, -2));
        }
        // Sorted because the order of the per-script requests is not checked.
        scriptsRead.sort();
        QCOMPARE(scriptsRead, QStringList({"s-mid", "s-new", "s-old", "s-tie1", "s-tie2"}));
        const QList<Deployment> &list = *outcome->value;
        QStringList ids;
        for (const auto &deployment : list)
            ids.append(deployment.platformID);
        // Only s-new has rows; r1 is gone and the list stops at five rows although seven remain.
        QCOMPARE(ids, QStringList({"s-new:r2", "s-new:r3", "s-new:r4", "s-new:r5", "s-new:r6"}));
        // Workers rows read as succeeded, the commit is the full version id, the message comes
        // from the workers/message annotation, and context is empty.
        const Deployment expected{
            DeployPlatform::cloudflarePages,
            "s-new:r2",
            "s-new",
            DeployPhase::finished(DeployOutcome::succeeded),
            QStringLiteral("0123456789abcdef"),
            QStringLiteral("Fix cron"),
            utc(2026, 3, 2, 8, 58, 0),
            QUrl("https://dash.cloudflare.com/acc1/workers/services/view/s-new/production/deployments"),
            std::nullopt};
        QCOMPARE(list[0], expected);
        // r3 lists no versions, so it has no commit.
        QVERIFY(!list[1].commit);
    }

    void latestModifiedOrder()
    {
        using Script = CloudflarePagesAPI::Script;
        const QList<Script> scripts{{"a", std::nullopt},
                                    {"b", "2026-01-01T00:00:00Z"},
                                    {"c", "2026-02-01T00:00:00Z"},
                                    {"d", "2026-01-01T00:00:00Z"},
                                    {"e", "bad"}};
        QStringList ids;
        for (const auto &s : CloudflarePagesAPI::latestModified(scripts, 4))
            ids.append(s.id);
        // Dated scripts come newest first, ties in input order (b before d), then undated a; e,
        // whose date does not parse, is not among the four.
        QCOMPARE(ids, QStringList({"c", "b", "d", "a"}));
    }

    void releaseWindow_data()
    {
        QTest::addColumn<std::optional<qint64>>("age");
        QTest::addColumn<bool>("qualifies");
        // A script modified less than 900 seconds ago qualifies; at exactly 900 it no longer does.
        QTest::newRow("899 s") << std::optional<qint64>(899) << true;
        QTest::newRow("900 s") << std::optional<qint64>(900) << false;
        // A modification time in the future still counts as recent.
        QTest::newRow("future") << std::optional<qint64>(-60) << true;
        QTest::newRow("undated") << std::optional<qint64>() << false;
    }
    void releaseWindow()
    {
        QFETCH(std::optional<qint64>, age);
        QFETCH(bool, qualifies);
        m_server->respondJson("GET", account + "/workers/scripts",
                              envelope(QJsonArray{script("api", age ? std::optional(iso(*age)) : std::nullopt)}));
        QJsonArray rows{workerRow("r1", QJsonObject{{"workers/triggered_by", "secret"}}, versions("v0")),
                        workerRow("r2", QJsonValue(), versions("0123456789abcdef"))};
        m_server->respondJson("GET", account + "/workers/scripts/api/deployments",
                              envelope(QJsonObject{{"deployments", rows}}));
        const CloudflarePagesAPI cloudflare = client();
        const auto outcome = finish(cloudflare.liveReleases({}));
        VERIFY_DONE(outcome);
        QCOMPARE(outcome->value->size(), qualifies ? 1 : 0);
        // A script's deployments are fetched only when the script qualifies.
        QCOMPARE(requestsTo(account + "/workers/scripts/api/deployments"), qualifies ? 1 : 0);
        if (qualifies) {
            // r1 is a secret change and skipped; the release from r2 has an id prefixed
            // cloudflarePages:worker:, and its version is the first eight characters of the
            // version id, 01234567.
            const LiveRelease expected{
                DeployPlatform::cloudflarePages,
                "cloudflarePages:worker:r2",
                "api",
                QStringLiteral("01234567"),
                utc(2026, 3, 2, 8, 58, 0),
                QUrl("https://dash.cloudflare.com/acc1/workers/services/view/api/production/deployments")};
            QCOMPARE(outcome->value->first(), expected);
        }
    }

    void onlySecretChangesGiveNoRelease()
    {
        // Even a script modified ten seconds ago gives no release when its only deployment is a
        // secret change.
        m_server->respondJson("GET", account + "/workers/scripts", envelope(QJsonArray{script("api", iso(10))}));
        m_server->respondJson(
            "GET", account + "/workers/scripts/api/deployments",
            envelope(QJsonObject{
                {"deployments",
                 QJsonArray{workerRow("r1", QJsonObject{{"workers/triggered_by", "secret"}}, QJsonValue())}}}));
        const CloudflarePagesAPI cloudflare = client();
        const auto outcome = finish(cloudflare.liveReleases({}));
        VERIFY_DONE(outcome);
        QVERIFY(outcome->value->isEmpty());
    }

    void scriptListRefusedGivesTheAdvice_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("401") << 401;
        QTest::newRow("403") << 403;
    }
    void scriptListRefusedGivesTheAdvice()
    {
        QFETCH(int, status);
        m_server->respondJson("GET", account + "/workers/scripts", R"({"success":false})", status);
        const CloudflarePagesAPI cloudflare = client();
        // Both 401 and 403 on the script list become an HTTP 403 error naming the token permission
        // to add, not an unauthorized error.
        verifyError(finish(cloudflare.liveReleases({})), DeployPlatform::cloudflarePages,
                    ExpectedError{DeployAPIError::Kind::http, 403,
                                  QString::fromUtf8("Cloudflare returned HTTP 403: add Account \u00b7 Workers Scripts "
                                                    "\u00b7 Read to the token to watch Workers")});
    }

    void oneScriptRefusedFailsBoth()
    {
        m_server->respondJson("GET", projectsPage(1), envelope(QJsonArray(), 1));
        m_server->respondJson("GET", account + "/workers/scripts", envelope(QJsonArray{script("api", iso(10))}));
        m_server->respondJson("GET", account + "/workers/scripts/api/deployments", "{}", 403);
        const CloudflarePagesAPI cloudflare = client();
        const ExpectedError unauthorized{DeployAPIError::Kind::unauthorized, 0, "Cloudflare rejected the API token."};
        // A 403 on one script's deployments, unlike on the script list, reads as a rejected token,
        // and fails both liveReleases and recentDeployments instead of skipping that script.
        verifyError(finish(cloudflare.liveReleases({})), DeployPlatform::cloudflarePages, unauthorized);
        verifyError(finish(cloudflare.recentDeployments({})), DeployPlatform::cloudflarePages, unauthorized);
    }

    void errorsOfTheProjectList_data()
    {
        // result null inside a success envelope is the wrong shape for the project list.
        addErrorRows(QStringLiteral("Cloudflare"), R"({"success":true,"result":null})");
    }
    void errorsOfTheProjectList()
    {
        QFETCH(LocalHttpServer::Response, answer);
        QFETCH(ExpectedError, expected);
        m_server->respond("GET", account + "/pages/projects", answer);
        // The single deployment is given the same answer as the project list, so all three calls
        // fail with the same error.
        m_server->respond("GET", account + "/pages/projects/docs/deployments/d1", answer);
        const CloudflarePagesAPI cloudflare = client();
        verifyError(finish(cloudflare.activeDeployments({})), DeployPlatform::cloudflarePages, expected);
        verifyError(finish(cloudflare.recentDeployments({})), DeployPlatform::cloudflarePages, expected);
        verifyError(
            finish(cloudflare.outcome(produced(DeployPlatform::cloudflarePages, "d1", QStringLiteral("docs")), {})),
            DeployPlatform::cloudflarePages, expected);
    }

    void errorsOfOneProject_data()
    {
        // A history whose only row lacks the fields a deployment needs.
        addErrorRows(QStringLiteral("Cloudflare"), R"({"result":[{"id":"d","latest_stage":{"name":"deploy"}}]})");
    }
    void errorsOfOneProject()
    {
        QFETCH(LocalHttpServer::Response, answer);
        QFETCH(ExpectedError, expected);
        // Project a's history reads fine, yet b's failure fails the whole recent list.
        m_server->respondJson("GET", projectsPage(1), envelope(QJsonArray{project("a"), project("b")}, 1));
        m_server->respondJson("GET", account + "/pages/projects/a/deployments",
                              envelope(QJsonArray{row("d1", "deploy", "success")}));
        m_server->respond("GET", account + "/pages/projects/b/deployments", answer);
        m_server->respondJson("GET", account + "/workers/scripts", envelope(QJsonArray()));
        const CloudflarePagesAPI cloudflare = client();
        verifyError(finish(cloudflare.recentDeployments({})), DeployPlatform::cloudflarePages, expected);
    }
};

VARNELO_TEST_MAIN(TestCloudflarePagesApi)
#include "tst_cloudflarepagesapi.moc"
