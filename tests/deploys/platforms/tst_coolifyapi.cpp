/*
 * Tests the Coolify client against a local HTTP server that answers fixed JSON on chosen paths and
 * records each request it receives. Every test slot gets a fresh server, fake clock and
 * application-list cache from init. It builds a client on a base URL that keeps a path of its own,
 * calls activeDeployments, recentDeployments or outcome, and waits on the result with finish. It
 * then compares the parsed deployments, the recorded request targets and headers, or the reported
 * error. All clients made in one slot share the cache, which lets the tests check that tokens and
 * servers get separate entries.
 */
#include "deploys/platforms/CoolifyAPI.h"
#include "deploys/platforms/PlatformTestSupport.h"
#include "support/FakeClock.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Builds one deployment row with every field the mapping test expects to see. Tests pass the uuid
// and status word, then edit or drop fields to reach edge cases. The deployment_url is relative
// and ends in the uuid.
QJsonObject row(const QString &uuid, const QString &status)
{
    return QJsonObject{{"id", 12},
                       {"deployment_uuid", uuid},
                       {"application_id", "3"},
                       {"application_name", "blog"},
                       {"status", status},
                       {"commit", "5e6f7a8b9c"},
                       {"commit_message", "Tweak layout"},
                       {"deployment_url", "/project/p1/environment/e1/application/a1/deployment/" + uuid},
                       {"created_at", "2024-05-01T10:00:00.000000Z"}};
}

// Serialises compactly; any value that is not an array is read as an object, so a scalar would
// come out as an empty object.
QByteArray json(const QJsonValue &value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

} // namespace

class TestCoolifyApi : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LocalHttpServer> m_server;
    std::unique_ptr<FakeClock> m_clock;
    // Built on m_clock, so cache expiry follows the fake time the tests advance by hand.
    std::unique_ptr<DeployListCache> m_cache;

    // The server address keeps a path of its own, as a proxied install has.
    QUrl base() const { return QUrl(m_server->url(QStringLiteral("/coolify"))); }
    // Every client gets the same m_cache, so a later client can reuse or be kept apart from
    // entries an earlier one stored, as the caching test checks.
    CoolifyAPI client(const QString &token = QStringLiteral("cl-token")) const
    {
        return CoolifyAPI(base(), token, *m_cache);
    }
    // Counts only application-list requests under the /coolify base, so calls to the /other server
    // are left out; requestCount counts every path.
    int appListRequests() const
    {
        int count = 0;
        for (const auto &request : m_server->requests())
            count += request.target == QLatin1String("/coolify/api/v1/applications") ? 1 : 0;
        return count;
    }

private Q_SLOTS:
    // Runs before each test and each data row, so no stubbed answer, recorded request or cached
    // application list carries over.
    void init()
    {
        m_server = std::make_unique<LocalHttpServer>();
        QVERIFY(m_server->isListening());
        m_clock = std::make_unique<FakeClock>();
        m_cache = std::make_unique<DeployListCache>(*m_clock);
    }
    // The cache was built on the clock reference, so it is freed before the clock; the server goes
    // last.
    void cleanup()
    {
        m_cache.reset();
        m_clock.reset();
        m_server.reset();
    }

    // Each public call maps to fixed GET targets: active reads the deployments list, and recent
    // first lists applications and then asks each one for its last five. Outcome fetches one
    // deployment by uuid. The uuid "d/1" shows that a slash in an id is percent-encoded as %2F
    // rather than splitting the path.
    void requestLines()
    {
        m_server->respondJson("GET", "/coolify/api/v1/deployments", "[]");
        m_server->respondJson("GET", "/coolify/api/v1/applications", R"([{"uuid":"app1","name":"blog"}])");
        m_server->respondJson("GET", "/coolify/api/v1/deployments/applications/app1",
                              R"({"count":0,"deployments":[]})");
        m_server->respondJson("GET", "/coolify/api/v1/deployments/d%2F1", json(row("d/1", "finished")));
        const CoolifyAPI coolify = client();
        VERIFY_DONE(finish(coolify.activeDeployments({})));
        VERIFY_DONE(finish(coolify.recentDeployments({})));
        VERIFY_DONE(finish(coolify.outcome(produced(DeployPlatform::coolify, "d/1"), {})));
        QStringList targets;
        for (const auto &request : m_server->requests()) {
            targets.append(request.target);
            QCOMPARE(request.method, QByteArray("GET"));
            // Every request, whatever its path, must carry the bearer token and ask for JSON.
            QCOMPARE(request.header("Authorization"), QByteArray("Bearer cl-token"));
            QCOMPARE(request.header("Accept"), QByteArray("application/json"));
        }
        // Joining with spaces checks the whole order at once; the application list is fetched
        // before the per-application query.
        QCOMPARE(targets.join(' '), QStringList({"/coolify/api/v1/deployments", "/coolify/api/v1/applications",
                                                 "/coolify/api/v1/deployments/applications/app1?take=5",
                                                 "/coolify/api/v1/deployments/d%2F1"})
                                        .join(' '));
    }

    // Only exact lower-case words are mapped, so "Finished" and unknown words give neither an
    // active phase nor an outcome. A row whose word is active is kept out of the recent list, and
    // the reverse.
    void statusWords_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<std::optional<DeployPhase>>("active");
        QTest::addColumn<std::optional<DeployOutcome>>("finished");
        const std::optional<DeployPhase> skipped;
        const std::optional<DeployOutcome> none;
        QTest::newRow("queued") << "queued" << std::optional(DeployPhase::queued()) << none;
        QTest::newRow("in_progress") << "in_progress" << std::optional(DeployPhase::building()) << none;
        QTest::newRow("finished") << "finished" << skipped << std::optional(DeployOutcome::succeeded);
        QTest::newRow("failed") << "failed" << skipped << std::optional(DeployOutcome::failed);
        QTest::newRow("cancelled") << "cancelled" << skipped << std::optional(DeployOutcome::cancelled);
        QTest::newRow("cancelled-by-user") << "cancelled-by-user" << skipped << std::optional(DeployOutcome::cancelled);
        QTest::newRow("upper case") << "Finished" << skipped << none;
        QTest::newRow("unknown") << "paused" << skipped << none;
    }
    void statusWords()
    {
        QFETCH(QString, status);
        QFETCH(std::optional<DeployPhase>, active);
        QFETCH(std::optional<DeployOutcome>, finished);
        // The same row answers all three calls, so one status word is checked as active row,
        // recent row and single outcome together.
        m_server->respondJson("GET", "/coolify/api/v1/deployments", json(QJsonArray{row("d1", status)}));
        m_server->respondJson("GET", "/coolify/api/v1/applications", R"([{"uuid":"app1"}])");
        m_server->respondJson("GET", "/coolify/api/v1/deployments/applications/app1",
                              json(QJsonObject{{"count", 1}, {"deployments", QJsonArray{row("d1", status)}}}));
        m_server->respondJson("GET", "/coolify/api/v1/deployments/d1", json(row("d1", status)));
        const CoolifyAPI coolify = client();
        const auto activeList = finish(coolify.activeDeployments({}));
        VERIFY_DONE(activeList);
        // An unmatched word filters the row out rather than failing the call.
        QCOMPARE(activeList->value->size(), active ? 1 : 0);
        if (active)
            QCOMPARE(activeList->value->first().phase, *active);
        const auto recent = finish(coolify.recentDeployments({}));
        VERIFY_DONE(recent);
        QCOMPARE(recent->value->size(), finished ? 1 : 0);
        if (finished)
            QCOMPARE(recent->value->first().phase, DeployPhase::finished(*finished));
        const auto outcome = finish(coolify.outcome(produced(DeployPlatform::coolify, "d1"), {}));
        VERIFY_DONE(outcome);
        // Outcome gives an empty optional for active or unrecognised words; "queued", for example,
        // yields nothing here.
        QCOMPARE(*outcome->value, finished);
    }

    // Relative links are joined to the base, including its /coolify path, with a slash between. A
    // missing app name becomes "Unknown app", and an empty or absent deployment_url falls back to
    // the base itself. The id and application_id fields play no part in the expected value.
    void rowsBecomeDeployments()
    {
        QJsonObject relative = row("d2", "queued");
        relative.insert("deployment_url", "project/p1/deployment/d2");
        relative.remove("application_name");
        QJsonObject empty = row("d3", "queued");
        empty.insert("deployment_url", "");
        QJsonObject missing = row("d4", "queued");
        missing.remove("deployment_url");
        m_server->respondJson("GET", "/coolify/api/v1/deployments",
                              json(QJsonArray{row("d1", "in_progress"), relative, empty, missing}));
        const CoolifyAPI coolify = client();
        const auto outcome = finish(coolify.activeDeployments({}));
        VERIFY_DONE(outcome);
        const QList<Deployment> &list = *outcome->value;
        QCOMPARE(list.size(), 4);
        const QString root = base().toString();
        // in_progress maps to building, commit and message copy through unchanged, and the
        // trailing field stays empty for Coolify rows.
        const Deployment expected{DeployPlatform::coolify,
                                  "d1",
                                  "blog",
                                  DeployPhase::building(),
                                  QStringLiteral("5e6f7a8b9c"),
                                  QStringLiteral("Tweak layout"),
                                  utc(2024, 5, 1, 10, 0, 0),
                                  QUrl(root + "/project/p1/environment/e1/application/a1/deployment/d1"),
                                  std::nullopt};
        QCOMPARE(list[0], expected);
        QCOMPARE(list[1].appName, QStringLiteral("Unknown app"));
        QCOMPARE(list[1].url, std::optional(QUrl(root + "/project/p1/deployment/d2")));
        QCOMPARE(list[2].url, std::optional(base()));
        QCOMPARE(list[3].url, std::optional(base()));
    }

    // The running deployments may come as an object keyed by position.
    void runningDeploymentsKeyedByPosition()
    {
        // Keys are ordered as numbers, not text: text order would give 0, 10, 2, but the expected
        // list is d0, d2, d10.
        QJsonObject keyed{{"10", row("d10", "queued")}, {"2", row("d2", "in_progress")}, {"0", row("d0", "queued")}};
        m_server->respondJson("GET", "/coolify/api/v1/deployments", json(keyed));
        const CoolifyAPI coolify = client();
        const auto outcome = finish(coolify.activeDeployments({}));
        VERIFY_DONE(outcome);
        QStringList ids;
        for (const auto &deployment : *outcome->value)
            ids.append(deployment.platformID);
        QCOMPARE(ids, QStringList({"d0", "d2", "d10"}));
    }

    // An empty application list means recent makes no per-app calls, so each fetch is exactly one
    // request. The entry made at time zero still serves at 299 s but is fetched again at 300 s. A
    // new token and a new base path each get an entry of their own.
    void applicationsAreCachedPerTokenAndServer()
    {
        m_server->respondJson("GET", "/coolify/api/v1/applications", "[]");
        m_server->respondJson("GET", "/other/api/v1/applications", "[]");
        const CoolifyAPI coolify = client();
        VERIFY_DONE(finish(coolify.recentDeployments({})));
        m_clock->advance(std::chrono::seconds(299));
        VERIFY_DONE(finish(coolify.recentDeployments({})));
        // The second call, 299 s later, was served from the cache.
        QCOMPARE(m_server->requestCount(), 1);
        VERIFY_DONE(finish(client(QStringLiteral("other")).recentDeployments({})));
        QCOMPARE(appListRequests(), 2);
        const CoolifyAPI otherServer(QUrl(m_server->url(QStringLiteral("/other"))), QStringLiteral("cl-token"),
                                     *m_cache);
        VERIFY_DONE(finish(otherServer.recentDeployments({})));
        // The /other request falls outside appListRequests, so requestCount shows it: three
        // requests in all.
        QCOMPARE(m_server->requestCount(), 3);
        m_clock->advance(std::chrono::seconds(1));
        VERIFY_DONE(finish(coolify.recentDeployments({})));
        QCOMPARE(appListRequests(), 3);
    }

    // A row missing its uuid or status, in list or keyed form, or a commit that is not a string,
    // fails the whole call instead of skipping that row.
    void strictAnswers_data()
    {
        QTest::addColumn<QByteArray>("running");
        QTest::newRow("row without status") << QByteArray(R"([{"deployment_uuid":"d"}])");
        QTest::newRow("row without uuid") << QByteArray(R"([{"status":"queued"}])");
        QTest::newRow("keyed row without status") << QByteArray(R"({"0":{"deployment_uuid":"d"}})");
        QTest::newRow("commit as number") << QByteArray(R"([{"deployment_uuid":"d","status":"queued","commit":7}])");
    }
    void strictAnswers()
    {
        QFETCH(QByteArray, running);
        m_server->respondJson("GET", "/coolify/api/v1/deployments", running);
        const CoolifyAPI coolify = client();
        // The call fails with the invalidResponse kind and its fixed unreadable-response message.
        verifyError(
            finish(coolify.activeDeployments({})), DeployPlatform::coolify,
            ExpectedError{DeployAPIError::Kind::invalidResponse, 0, "Coolify sent a response Varnelo couldn't read."});
    }

    void errors_data() { addErrorRows(QStringLiteral("Coolify"), R"({"count":1})"); }
    // Each call must report the error of its own failing request. Recent fails when app b fails
    // even though app a answered, so one bad application spoils the whole list.
    void errors()
    {
        QFETCH(LocalHttpServer::Response, answer);
        QFETCH(ExpectedError, expected);
        m_server->respond("GET", "/coolify/api/v1/deployments", answer);
        m_server->respondJson("GET", "/coolify/api/v1/applications", R"([{"uuid":"a"},{"uuid":"b"}])");
        // This answer has no count field, and recent still accepts it before reaching b.
        m_server->respondJson("GET", "/coolify/api/v1/deployments/applications/a", R"({"deployments":[]})");
        m_server->respond("GET", "/coolify/api/v1/deployments/applications/b", answer);
        m_server->respond("GET", "/coolify/api/v1/deployments/d1", answer);
        const CoolifyAPI coolify = client();
        verifyError(finish(coolify.activeDeployments({})), DeployPlatform::coolify, expected);
        verifyError(finish(coolify.recentDeployments({})), DeployPlatform::coolify, expected);
        verifyError(finish(coolify.outcome(produced(DeployPlatform::coolify, "d1"), {})), DeployPlatform::coolify,
                    expected);
    }
};

VARNELO_TEST_MAIN(TestCoolifyApi)
#include "tst_coolifyapi.moc"
