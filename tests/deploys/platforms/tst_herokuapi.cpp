/*
 * Exercises HerokuAPI against a LocalHttpServer that serves canned JSON and records every request,
 * with a FakeClock aging the DeployListCache that the clients share. Each test registers routes,
 * builds a client through client(), and runs activeDeployments, recentDeployments or outcome
 * through finish. It then checks the results and the recorded requests. The cache holds the app
 * list fetched from /apps, so a second call inside the window only fetches builds. init gives
 * every test a fresh server, clock and cache, so no cached list or recorded request carries over
 * between tests.
 */
#include "deploys/platforms/HerokuAPI.h"
#include "deploys/platforms/PlatformTestSupport.h"
#include "support/FakeClock.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Compact JSON body for an app or build list route.
QByteArray json(const QJsonArray &array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// App row: the id goes into build paths and the Deployment's last field, and the name becomes the
// app name and part of the dashboard link.
QJsonObject app(const QString &id, const QString &name)
{
    return QJsonObject{{"id", id}, {"name", name}, {"stack", QJsonObject{{"name", "heroku-22"}}}};
}

// Build row whose fields all feed a Deployment: source_blob.version becomes the commit,
// version_description the commit message, and created_at the creation time. Tests remove or
// replace source_blob to check the fallbacks.
QJsonObject build(const QString &id, const QString &status)
{
    return QJsonObject{{"id", id},
                       {"status", status},
                       {"created_at", "2024-05-01T10:00:00Z"},
                       {"source_blob", QJsonObject{{"url", "https://example.com/blob.tgz"},
                                                   {"version", "7c1d2e3f4a5b"},
                                                   {"version_description", "Add search"}}},
                       {"app", QJsonObject{{"id", "app-1"}}}};
}

} // namespace

class TestHerokuApi : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LocalHttpServer> m_server;
    std::unique_ptr<FakeClock> m_clock;
    // Shared by every client made in one test and built on m_clock, so advancing the clock ages
    // its entries.
    std::unique_ptr<DeployListCache> m_cache;

    // Each call makes a new client on the same cache, so a cached app list outlives any one
    // client. The base URL is the local server's root.
    HerokuAPI client(const QString &token = QStringLiteral("hk-token")) const
    {
        return HerokuAPI(token, QUrl(m_server->url(QString())), *m_cache);
    }
    // Counts only exact /apps targets, ignoring build fetches, to show when the app list was
    // fetched again.
    int appListRequests() const
    {
        int count = 0;
        for (const auto &request : m_server->requests())
            count += request.target == QLatin1String("/apps") ? 1 : 0;
        return count;
    }
    // Routes one app, app-1 named web-app, with the given builds. The active and recent calls both
    // read this one builds route.
    void oneApp(const QJsonArray &builds)
    {
        m_server->respondJson("GET", "/apps", json({app("app-1", "web-app")}));
        m_server->respondJson("GET", "/apps/app-1/builds", json(builds));
    }

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<LocalHttpServer>();
        QVERIFY(m_server->isListening());
        m_clock = std::make_unique<FakeClock>();
        m_cache = std::make_unique<DeployListCache>(*m_clock);
    }
    void cleanup()
    {
        // The cache was built on the clock, so it is destroyed first and the server last.
        m_cache.reset();
        m_clock.reset();
        m_server.reset();
    }

    void requestLinesAndRanges()
    {
        oneApp({build("b1", "pending")});
        // The outcome call below names app "app/1", so the slash must arrive percent-encoded to
        // hit this route.
        m_server->respondJson("GET", "/apps/app%2F1/builds/b1", QJsonDocument(build("b1", "succeeded")).toJson());
        const HerokuAPI heroku = client();
        VERIFY_DONE(finish(heroku.activeDeployments({})));
        VERIFY_DONE(finish(heroku.recentDeployments({})));
        VERIFY_DONE(finish(heroku.outcome(produced(DeployPlatform::heroku, "b1", QStringLiteral("app/1")), {})));
        const auto &requests = m_server->requests();
        // Four requests, not five: the recent call reuses the cached app list, and the outcome
        // call goes straight to the single build.
        QCOMPARE(requests.size(), 4);
        const QStringList targets{"/apps", "/apps/app-1/builds", "/apps/app-1/builds", "/apps/app%2F1/builds/b1"};
        // Active asks for the three newest builds and recent for five. The single-build fetch
        // sends no Range header, which compares equal to an empty array.
        const QList<QByteArray> ranges{"name ..; max=1000", "created_at ..; order=desc, max=3",
                                       "created_at ..; order=desc, max=5", QByteArray()};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(requests[i].method, QByteArray("GET"));
            QCOMPARE(requests[i].target, targets[i]);
            QCOMPARE(requests[i].header("Authorization"), QByteArray("Bearer hk-token"));
            QCOMPARE(requests[i].header("Accept"), QByteArray("application/vnd.heroku+json; version=3"));
            QCOMPARE(requests[i].header("Range"), ranges[i]);
        }
    }

    void statusWords_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("active");
        QTest::addColumn<std::optional<DeployOutcome>>("finished");
        // Status words are matched case-sensitively. Only lower-case pending counts as active, and
        // Pending or an unknown word yields neither an active entry nor an outcome.
        QTest::newRow("pending") << "pending" << true << std::optional<DeployOutcome>();
        QTest::newRow("succeeded") << "succeeded" << false << std::optional(DeployOutcome::succeeded);
        QTest::newRow("failed") << "failed" << false << std::optional(DeployOutcome::failed);
        QTest::newRow("capital Pending") << "Pending" << false << std::optional<DeployOutcome>();
        QTest::newRow("unknown") << "expired" << false << std::optional<DeployOutcome>();
    }
    void statusWords()
    {
        QFETCH(QString, status);
        QFETCH(bool, active);
        QFETCH(std::optional<DeployOutcome>, finished);
        oneApp({build("b1", status)});
        // The detail route reports the same status, so outcome must agree with the recent list.
        m_server->respondJson("GET", "/apps/app-1/builds/b1", QJsonDocument(build("b1", status)).toJson());
        const HerokuAPI heroku = client();
        const auto activeList = finish(heroku.activeDeployments({}));
        VERIFY_DONE(activeList);
        QCOMPARE(activeList->value->size(), active ? 1 : 0);
        if (active)
            QCOMPARE(activeList->value->first().phase, DeployPhase::building());
        const auto recent = finish(heroku.recentDeployments({}));
        VERIFY_DONE(recent);
        QCOMPARE(recent->value->size(), finished ? 1 : 0);
        if (finished)
            QCOMPARE(recent->value->first().phase, DeployPhase::finished(*finished));
        const auto outcome =
            finish(heroku.outcome(produced(DeployPlatform::heroku, "b1", QStringLiteral("app-1")), {}));
        VERIFY_DONE(outcome);
        QCOMPARE(*outcome->value, finished);
    }

    void buildsBecomeDeployments()
    {
        // A source blob with only a description keeps the commit message but has no commit.
        QJsonObject noVersion = build("b3", "pending");
        noVersion.insert("source_blob", QJsonObject{{"version_description", "Rollback"}});
        QJsonObject noBlob = build("b4", "pending");
        noBlob.remove("source_blob");
        oneApp({build("b1", "pending"), build("b2", "succeeded"), noVersion, noBlob});
        const HerokuAPI heroku = client();
        const auto outcome = finish(heroku.activeDeployments({}));
        VERIFY_DONE(outcome);
        const QList<Deployment> &list = *outcome->value;
        // b2 has succeeded and drops out of the active list, leaving b1, b3 and b4 in that order.
        QCOMPARE(list.size(), 3);
        // The dashboard link joins the app name with the build id. The last field is the app id
        // that outcome later needs to build its path.
        const Deployment expected{DeployPlatform::heroku,
                                  "b1",
                                  "web-app",
                                  DeployPhase::building(),
                                  QStringLiteral("7c1d2e3f4a5b"),
                                  QStringLiteral("Add search"),
                                  utc(2024, 5, 1, 10, 0, 0),
                                  QUrl("https://dashboard.heroku.com/apps/web-app/activity/builds/b1"),
                                  QStringLiteral("app-1")};
        QCOMPARE(list[0], expected);
        QVERIFY(!list[1].commit);
        QCOMPARE(list[1].commitMessage, std::optional<QString>("Rollback"));
        QVERIFY(!list[2].commit && !list[2].commitMessage);
    }

    void outcomeWithoutAppSendsNothing()
    {
        // A produced deployment without an app id cannot form a build path, so outcome answers
        // with no value and sends no request.
        const HerokuAPI heroku = client();
        const auto outcome = finish(heroku.outcome(produced(DeployPlatform::heroku, "b1"), {}));
        VERIFY_DONE(outcome);
        QVERIFY(!outcome->value->has_value());
        QCOMPARE(m_server->requestCount(), 0);
    }

    // An empty app list is cached too: no request at all within five minutes.
    void appListIsCachedFiveMinutes()
    {
        m_server->respondJson("GET", "/apps", "[]");
        const HerokuAPI heroku = client();
        VERIFY_DONE(finish(heroku.activeDeployments({})));
        // At 299 s the list is still fresh. One more second reaches 300 s and forces a second
        // /apps request.
        m_clock->advance(std::chrono::seconds(299));
        VERIFY_DONE(finish(heroku.recentDeployments({})));
        QCOMPARE(m_server->requestCount(), 1);
        m_clock->advance(std::chrono::seconds(1));
        VERIFY_DONE(finish(heroku.activeDeployments({})));
        QCOMPARE(appListRequests(), 2);
    }

    // The app row in this body has no name field.
    void errorsOfTheAppList_data() { addErrorRows(QStringLiteral("Heroku"), R"([{"id":"app-1"}])"); }
    void errorsOfTheAppList()
    {
        QFETCH(LocalHttpServer::Response, answer);
        QFETCH(ExpectedError, expected);
        m_server->respond("GET", "/apps", answer);
        const HerokuAPI heroku = client();
        verifyError(finish(heroku.activeDeployments({})), DeployPlatform::heroku, expected);
        verifyError(finish(heroku.recentDeployments({})), DeployPlatform::heroku, expected);
        // Failures are not cached, so the second call fetches /apps again.
        QCOMPARE(appListRequests(), 2);
    }

    void errorsOfOneApp_data() { addErrorRows(QStringLiteral("Heroku"), R"([{"id":"b1"}])"); }
    void errorsOfOneApp()
    {
        QFETCH(LocalHttpServer::Response, answer);
        QFETCH(ExpectedError, expected);
        // app-1 answers normally, yet app-2's failure must fail the whole call. The outcome for b1
        // on app-2 hits the same failing answer.
        m_server->respondJson("GET", "/apps", json({app("app-1", "one"), app("app-2", "two")}));
        m_server->respondJson("GET", "/apps/app-1/builds", json({build("b0", "pending")}));
        m_server->respond("GET", "/apps/app-2/builds", answer);
        m_server->respond("GET", "/apps/app-2/builds/b1", answer);
        const HerokuAPI heroku = client();
        verifyError(finish(heroku.activeDeployments({})), DeployPlatform::heroku, expected);
        verifyError(finish(heroku.recentDeployments({})), DeployPlatform::heroku, expected);
        verifyError(finish(heroku.outcome(produced(DeployPlatform::heroku, "b1", QStringLiteral("app-2")), {})),
                    DeployPlatform::heroku, expected);
    }
};

VARNELO_TEST_MAIN(TestHerokuApi)
#include "tst_herokuapi.moc"
