/*
 * Tests the DigitalOcean App Platform client against a local HTTP server stubbed with JSON on
 * chosen paths. Each slot gets a fresh server from init and a client on the server's root URL.
 * activeDeployments reads only the paged app list with its embedded in-progress and pending rows.
 * recentDeployments pages the same list, then asks each app for its last five deployments, and
 * outcome fetches one deployment by app and id. Tests compare request targets, page counts, phase
 * and field mapping, and the errors one failed page or app produces.
 */
#include "deploys/platforms/DigitalOceanAPI.h"
#include "deploys/platforms/PlatformTestSupport.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A deployment row whose phase word is the variable under test; the commit hash sits under
// services and the commit text under cause.
QJsonObject row(const QString &id, const QString &phase)
{
    return QJsonObject{{"id", id},
                       {"phase", phase},
                       {"cause", "commit 1a2b3c pushed to github.com/acme/api"},
                       {"created_at", "2024-05-01T10:00:00.5Z"},
                       {"services", QJsonArray{QJsonObject{{"name", "api"}, {"source_commit_hash", "1a2b3c4d5e"}}}},
                       {"progress", QJsonObject{{"success_steps", 3}, {"total_steps", 6}}}};
}

// App object named "shop-<id>" by its spec. The optional rows become in_progress_deployment and
// pending_deployment and are left out entirely when absent.
QJsonObject app(const QString &id, std::optional<QJsonObject> inProgress = std::nullopt,
                std::optional<QJsonObject> pending = std::nullopt)
{
    QJsonObject object{{"id", id}, {"spec", QJsonObject{{"name", "shop-" + id}, {"region", "ams"}}}};
    if (inProgress)
        object.insert("in_progress_deployment", *inProgress);
    if (pending)
        object.insert("pending_deployment", *pending);
    return object;
}

// Page holding apps a<first> to a<first+count-1>. meta.total holds this page's count, not a grand
// total; appsPage(200, 0), for example, is an empty page with total 0.
QByteArray appsPage(int first, int count)
{
    QJsonArray apps;
    for (int i = first; i < first + count; ++i)
        apps.append(app(QStringLiteral("a%1").arg(i)));
    return json({{"apps", apps}, {"meta", QJsonObject{{"total", count}}}});
}

// Every app-list request asks for 200 per page, starting at page 1.
QString pagePath(int page)
{
    return QStringLiteral("/v2/apps?per_page=200&page=%1").arg(page);
}

} // namespace

class TestDigitalOceanApi : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LocalHttpServer> m_server;

    DigitalOceanAPI client() const
    {
        // Built on the server root, so request paths start with /v2.
        return DigitalOceanAPI(QStringLiteral("do-token"), QUrl(m_server->url(QString())));
    }
    // Matches the path without its query, so every page of the app list counts but per-app
    // deployment paths do not.
    int pageRequests() const
    {
        int count = 0;
        for (const auto &request : m_server->requests())
            count += request.path() == QLatin1String("/v2/apps") ? 1 : 0;
        return count;
    }

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<LocalHttpServer>();
        QVERIFY(m_server->isListening());
    }
    void cleanup() { m_server.reset(); }

    // Active reads only page 1, since a1 has no running row. Recent reads page 1 again, as nothing
    // is cached here, then a1's deployments with per_page=5. Outcome takes the app id from the
    // third argument of produced and percent-encodes "a/1" as a%2F1.
    void requestLines()
    {
        m_server->respondJson("GET", pagePath(1), json({{"apps", QJsonArray{app("a1")}}}));
        m_server->respondJson("GET", "/v2/apps/a1/deployments", json({{"deployments", QJsonArray()}}));
        m_server->respondJson("GET", "/v2/apps/a%2F1/deployments/d1", json({{"deployment", row("d1", "ACTIVE")}}));
        const DigitalOceanAPI digitalOcean = client();
        VERIFY_DONE(finish(digitalOcean.activeDeployments({})));
        VERIFY_DONE(finish(digitalOcean.recentDeployments({})));
        VERIFY_DONE(
            finish(digitalOcean.outcome(produced(DeployPlatform::digitalOcean, "d1", QStringLiteral("a/1")), {})));
        QStringList targets;
        for (const auto &request : m_server->requests()) {
            targets.append(request.target);
            QCOMPARE(request.method, QByteArray("GET"));
            QCOMPARE(request.header("Authorization"), QByteArray("Bearer do-token"));
            QCOMPARE(request.header("Accept"), QByteArray("application/json"));
        }
        QCOMPARE(targets.join(' '), QStringList({pagePath(1), pagePath(1), "/v2/apps/a1/deployments?per_page=5",
                                                 "/v2/apps/a%2F1/deployments/d1"})
                                        .join(' '));
    }

    // Paging stops after a page shorter than 200, so 199 apps take one request and exactly 200
    // take a second that comes back empty. The 4200 row offers 21 full pages yet expects 20
    // requests, so paging stops at 20 pages and the call still succeeds.
    void appPaging_data()
    {
        QTest::addColumn<int>("apps");
        QTest::addColumn<int>("requests");
        QTest::newRow("none") << 0 << 1;
        QTest::newRow("199") << 199 << 1;
        QTest::newRow("exactly 200") << 200 << 2;
        QTest::newRow("21 full pages") << 4200 << 20;
    }
    void appPaging()
    {
        QFETCH(int, apps);
        QFETCH(int, requests);
        // Pages past the end answer with an empty list; for 199 apps, page 2 holds clamp(199 -
        // 200, 0, 200) = 0 apps.
        for (int page = 1; page <= 21; ++page) {
            const int first = (page - 1) * 200;
            m_server->respondJson("GET", pagePath(page), appsPage(first, std::clamp(apps - first, 0, 200)));
        }
        const DigitalOceanAPI digitalOcean = client();
        const auto outcome = finish(digitalOcean.activeDeployments({}));
        VERIFY_DONE(outcome);
        QCOMPARE(pageRequests(), requests);
    }

    // An apps field that is absent or null is read as an empty page: no error and no further page.
    void missingAppsEndThePaging_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("absent") << QByteArray(R"({"meta":{"total":0}})");
        QTest::newRow("null") << QByteArray(R"({"apps":null})");
    }
    void missingAppsEndThePaging()
    {
        QFETCH(QByteArray, body);
        m_server->respondJson("GET", pagePath(1), body);
        const DigitalOceanAPI digitalOcean = client();
        const auto active = finish(digitalOcean.activeDeployments({}));
        VERIFY_DONE(active);
        QVERIFY(active->value->isEmpty());
        const auto recent = finish(digitalOcean.recentDeployments({}));
        VERIFY_DONE(recent);
        // One page request for active and one for recent; with no apps, recent asks no app for
        // deployments.
        QCOMPARE(m_server->requestCount(), 2);
    }

    // PENDING_BUILD means queued, while BUILDING, PENDING_DEPLOY and DEPLOYING mean building. The
    // in-progress row wins whenever present, even with a finished phase, in which case the app
    // yields nothing. The pending row is used only without an in-progress row, and words must be
    // upper case.
    void activePhases_data()
    {
        QTest::addColumn<QJsonObject>("appObject");
        QTest::addColumn<std::optional<DeployPhase>>("phase");
        QTest::addColumn<QString>("id");
        const std::optional<DeployPhase> none;
        QTest::newRow("PENDING_BUILD") << app("a1", row("d1", "PENDING_BUILD")) << std::optional(DeployPhase::queued())
                                       << "d1";
        for (const char *word : {"BUILDING", "PENDING_DEPLOY", "DEPLOYING"})
            QTest::newRow(word) << app("a1", row("d1", word)) << std::optional(DeployPhase::building()) << "d1";
        QTest::newRow("in progress wins") << app("a1", row("d1", "BUILDING"), row("d2", "PENDING_BUILD"))
                                          << std::optional(DeployPhase::building()) << "d1";
        QTest::newRow("pending alone") << app("a1", std::nullopt, row("d2", "PENDING_BUILD"))
                                       << std::optional(DeployPhase::queued()) << "d2";
        QTest::newRow("no fallback to pending")
            << app("a1", row("d1", "ACTIVE"), row("d2", "PENDING_BUILD")) << none << "";
        QTest::newRow("lower case") << app("a1", row("d1", "building")) << none << "";
        QTest::newRow("neither") << app("a1") << none << "";
    }
    void activePhases()
    {
        QFETCH(QJsonObject, appObject);
        QFETCH(std::optional<DeployPhase>, phase);
        QFETCH(QString, id);
        m_server->respondJson("GET", pagePath(1), json({{"apps", QJsonArray{appObject}}}));
        const DigitalOceanAPI digitalOcean = client();
        const auto outcome = finish(digitalOcean.activeDeployments({}));
        VERIFY_DONE(outcome);
        QCOMPARE(outcome->value->size(), phase ? 1 : 0);
        if (phase) {
            QCOMPARE(outcome->value->first().phase, *phase);
            QCOMPARE(outcome->value->first().platformID, id);
        }
        // Active states come from the app list alone, with no per-app request.
        QCOMPARE(m_server->requestCount(), 1);
    }

    // ACTIVE and SUPERSEDED both count as success, ERROR as failure and CANCELED as cancelled. A
    // running or lower-case word gives no outcome and keeps the row out of the recent list.
    void finishedPhases_data()
    {
        QTest::addColumn<QString>("phase");
        QTest::addColumn<std::optional<DeployOutcome>>("outcome");
        QTest::newRow("ACTIVE") << "ACTIVE" << std::optional(DeployOutcome::succeeded);
        QTest::newRow("SUPERSEDED") << "SUPERSEDED" << std::optional(DeployOutcome::succeeded);
        QTest::newRow("ERROR") << "ERROR" << std::optional(DeployOutcome::failed);
        QTest::newRow("CANCELED") << "CANCELED" << std::optional(DeployOutcome::cancelled);
        QTest::newRow("running") << "BUILDING" << std::optional<DeployOutcome>();
        QTest::newRow("lower case") << "active" << std::optional<DeployOutcome>();
    }
    void finishedPhases()
    {
        QFETCH(QString, phase);
        QFETCH(std::optional<DeployOutcome>, outcome);
        m_server->respondJson("GET", pagePath(1), json({{"apps", QJsonArray{app("a1")}}}));
        // The same row feeds the recent list and the single lookup, so both mappings are checked
        // on one phase word.
        m_server->respondJson("GET", "/v2/apps/a1/deployments", json({{"deployments", QJsonArray{row("d1", phase)}}}));
        m_server->respondJson("GET", "/v2/apps/a1/deployments/d1", json({{"deployment", row("d1", phase)}}));
        const DigitalOceanAPI digitalOcean = client();
        const auto recent = finish(digitalOcean.recentDeployments({}));
        VERIFY_DONE(recent);
        QCOMPARE(recent->value->size(), outcome ? 1 : 0);
        if (outcome)
            QCOMPARE(recent->value->first().phase, DeployPhase::finished(*outcome));
        const auto single =
            finish(digitalOcean.outcome(produced(DeployPlatform::digitalOcean, "d1", QStringLiteral("a1")), {}));
        VERIFY_DONE(single);
        QCOMPARE(*single->value, outcome);
    }

    // The commit comes from the first service's source_commit_hash, or from static_sites when that
    // service has none. The cause text becomes the commit message, and spec.name the app name,
    // with "App" when spec is missing. A row with only id and phase leaves commit, message and
    // created time empty.
    void rowsBecomeDeployments()
    {
        QJsonObject staticSite = row("d2", "DEPLOYING");
        staticSite.insert("services", QJsonArray{QJsonObject{{"name", "api"}}});
        staticSite.insert("static_sites", QJsonArray{QJsonObject{{"source_commit_hash", "ffee"}}});
        QJsonObject bare{{"id", "d3"}, {"phase", "BUILDING"}};
        QJsonObject noSpec = app("a3", bare);
        noSpec.remove("spec");
        m_server->respondJson(
            "GET", pagePath(1),
            json({{"apps", QJsonArray{app("a1", row("d1", "BUILDING")), app("a2", staticSite), noSpec}}}));
        const DigitalOceanAPI digitalOcean = client();
        const auto outcome = finish(digitalOcean.activeDeployments({}));
        VERIFY_DONE(outcome);
        const QList<Deployment> &list = *outcome->value;
        QCOMPARE(list.size(), 3);
        // The link points at the DigitalOcean web console, built from app and deployment ids
        // rather than the API base, and the last field carries the app id.
        const Deployment expected{DeployPlatform::digitalOcean,
                                  "d1",
                                  "shop-a1",
                                  DeployPhase::building(),
                                  QStringLiteral("1a2b3c4d5e"),
                                  QStringLiteral("commit 1a2b3c pushed to github.com/acme/api"),
                                  utc(2024, 5, 1, 10, 0, 0),
                                  QUrl("https://cloud.digitalocean.com/apps/a1/deployments/d1"),
                                  QStringLiteral("a1")};
        QCOMPARE(list[0], expected);
        QCOMPARE(list[1].commit, std::optional<QString>("ffee"));
        QCOMPARE(list[2].appName, QStringLiteral("App"));
        QVERIFY(!list[2].commit && !list[2].commitMessage && !list[2].createdAt);
    }

    // Without an app id there is no path to ask, so outcome finishes with an empty optional and
    // sends no request.
    void outcomeWithoutAppSendsNothing()
    {
        const DigitalOceanAPI digitalOcean = client();
        const auto outcome = finish(digitalOcean.outcome(produced(DeployPlatform::digitalOcean, "d1"), {}));
        VERIFY_DONE(outcome);
        QVERIFY(!outcome->value->has_value());
        QCOMPARE(m_server->requestCount(), 0);
    }

    // A full first page of 200 apps forces a request for page 2. That page's failure must fail
    // both active and recent rather than returning the first page alone.
    void errorsOnTheSecondPage_data() { addErrorRows(QStringLiteral("DigitalOcean"), R"({"apps":[{"spec":{}}]})"); }
    void errorsOnTheSecondPage()
    {
        QFETCH(LocalHttpServer::Response, answer);
        QFETCH(ExpectedError, expected);
        m_server->respondJson("GET", pagePath(1), appsPage(0, 200));
        m_server->respond("GET", pagePath(2), answer);
        const DigitalOceanAPI digitalOcean = client();
        verifyError(finish(digitalOcean.activeDeployments({})), DeployPlatform::digitalOcean, expected);
        verifyError(finish(digitalOcean.recentDeployments({})), DeployPlatform::digitalOcean, expected);
    }

    void errorsOfOneApp_data() { addErrorRows(QStringLiteral("DigitalOcean"), R"({"deployments":[{"id":"d"}]})"); }
    // a1 answers well and a2 fails, so recent must fail as a whole. Outcome under a2 reports the
    // same error as its own failing request.
    void errorsOfOneApp()
    {
        QFETCH(LocalHttpServer::Response, answer);
        QFETCH(ExpectedError, expected);
        m_server->respondJson("GET", pagePath(1), json({{"apps", QJsonArray{app("a1"), app("a2")}}}));
        m_server->respondJson("GET", "/v2/apps/a1/deployments",
                              json({{"deployments", QJsonArray{row("d0", "ACTIVE")}}}));
        m_server->respond("GET", "/v2/apps/a2/deployments", answer);
        m_server->respond("GET", "/v2/apps/a2/deployments/d1", answer);
        const DigitalOceanAPI digitalOcean = client();
        verifyError(finish(digitalOcean.recentDeployments({})), DeployPlatform::digitalOcean, expected);
        verifyError(
            finish(digitalOcean.outcome(produced(DeployPlatform::digitalOcean, "d1", QStringLiteral("a2")), {})),
            DeployPlatform::digitalOcean, expected);
    }
};

VARNELO_TEST_MAIN(TestDigitalOceanApi)
#include "tst_digitaloceanapi.moc"
