/*
 * Exercises NetlifyAPI against a LocalHttpServer that serves canned JSON and records requests,
 * with a FakeClock aging the DeployListCache that the clients share. The client pages through the
 * site list 100 sites at a time, then asks each site for its deploys, while outcome fetches one
 * deploy by id. The tests cover request targets and headers, how many pages are read, and how
 * state words and error messages map to phases and outcomes. They also cover how rows become
 * Deployment values, per-token caching of the site list, and how an error at either level fails
 * the whole call. init builds a fresh server, clock and cache for every test.
 */
#include "deploys/platforms/NetlifyAPI.h"
#include "deploys/platforms/PlatformTestSupport.h"
#include "support/FakeClock.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Path of site-list page number page, counted from 1, with 100 sites per page.
QString sitesPath(int page)
{
    return QStringLiteral("/api/v1/sites?filter=all&page=%1&per_page=100").arg(page);
}

// Sites numbered first to first+count-1, each with id site-N that feeds a /sites/site-N/deploys
// path. For example, (100, 0) gives an empty page.
QByteArray sitesBody(int first, int count)
{
    QJsonArray sites;
    for (int i = first; i < first + count; ++i)
        sites.append(QJsonObject{{"id", QStringLiteral("site-%1").arg(i)},
                                 {"name", QStringLiteral("site %1").arg(i)},
                                 {"url", "https://example.netlify.app"}});
    return QJsonDocument(sites).toJson(QJsonDocument::Compact);
}

// Deploy row on site-0. stateWords replaces the null error_message to test how the message decides
// between failed and cancelled.
QJsonObject deploy(const QString &id, const QString &state)
{
    return QJsonObject{{"id", id},
                       {"site_id", "site-0"},
                       {"name", "marketing"},
                       {"state", state},
                       {"created_at", "2024-05-01T10:00:00.123Z"},
                       {"commit_ref", "4f2a9c1d"},
                       {"title", "Update pricing page"},
                       {"branch", "main"},
                       {"admin_url", "https://app.netlify.com/sites/marketing"},
                       {"error_message", QJsonValue()}};
}

// Serializes either a deploy list or a single deploy, since the list and detail routes share this
// helper.
QByteArray body(const QJsonValue &value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

} // namespace

class TestNetlifyApi : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LocalHttpServer> m_server;
    std::unique_ptr<FakeClock> m_clock;
    std::unique_ptr<DeployListCache> m_cache;

    // Each call makes a new client on the shared cache. The token parameter lets a test check that
    // cache entries are kept per token.
    NetlifyAPI client(const QString &token = QStringLiteral("nf-token")) const
    {
        return NetlifyAPI(token, QUrl(m_server->url(QString())), *m_cache);
    }
    // Prefix match: "/api/v1/sites?" counts only site-list pages, while "/api/v1/sites/" counts
    // only per-site deploy fetches.
    int requestsTo(const QString &prefix) const
    {
        int count = 0;
        for (const auto &request : m_server->requests())
            count += request.target.startsWith(prefix) ? 1 : 0;
        return count;
    }
    // One site, site-0, on a short first page, so paging stops after page 1.
    void oneSite(const QJsonArray &deploys)
    {
        m_server->respondJson("GET", sitesPath(1), sitesBody(0, 1));
        m_server->respondJson("GET", "/api/v1/sites/site-0/deploys", body(deploys));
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

    void requestLines()
    {
        oneSite({deploy("d1", "building")});
        // Deploy id d/1 must arrive percent-encoded in the detail path to hit this route.
        m_server->respondJson("GET", "/api/v1/deploys/d%2F1", body(deploy("d/1", "ready")));
        const NetlifyAPI netlify = client();
        VERIFY_DONE(finish(netlify.activeDeployments({})));
        VERIFY_DONE(finish(netlify.recentDeployments({})));
        VERIFY_DONE(finish(netlify.outcome(produced(DeployPlatform::netlify, "d/1"), {})));
        QStringList targets;
        for (const auto &request : m_server->requests()) {
            targets.append(request.target);
            QCOMPARE(request.method, QByteArray("GET"));
            QCOMPARE(request.header("Authorization"), QByteArray("Bearer nf-token"));
            QCOMPARE(request.header("Accept"), QByteArray("application/json"));
        }
        // The site list is fetched once, since the recent call reuses the cache. Then come
        // per_page=3 for active, per_page=5 for recent, and the single deploy. Joining the targets
        // into one string shows the whole order on a mismatch.
        const QStringList expected{sitesPath(1), "/api/v1/sites/site-0/deploys?per_page=3",
                                   "/api/v1/sites/site-0/deploys?per_page=5", "/api/v1/deploys/d%2F1"};
        QCOMPARE(targets.join(" "), expected.join(" "));
    }

    void sitePaging_data()
    {
        QTest::addColumn<int>("sites");
        QTest::addColumn<int>("pageRequests");
        QTest::addColumn<int>("watched");
        // A page shorter than 100 ends paging. A full page of exactly 100 forces a second request,
        // which comes back empty.
        QTest::newRow("none") << 0 << 1 << 0;
        QTest::newRow("one short page") << 99 << 1 << 99;
        QTest::newRow("exactly 100") << 100 << 2 << 100;
        // Twenty pages are read; the first site's failing deploys end the call early.
        QTest::newRow("2100, twenty pages") << 2100 << 20 << -1;
    }
    void sitePaging()
    {
        QFETCH(int, sites);
        QFETCH(int, pageRequests);
        QFETCH(int, watched);
        // All 21 pages get routes, so only the client's own limit can stop it. For example, with
        // 2100 sites, page 21 has first 2000 and clamp(2100-2000, 0, 100) = 100 sites.
        for (int page = 1; page <= 21; ++page) {
            const int first = (page - 1) * 100;
            m_server->respondJson("GET", sitesPath(page), sitesBody(first, std::clamp(sites - first, 0, 100)));
        }
        // Deploy routes are registered only for rows expected to finish. With watched at -1 none
        // exist, so the first per-site request fails.
        for (int i = 0; i < sites && watched >= 0; ++i)
            m_server->respondJson("GET", QStringLiteral("/api/v1/sites/site-%1/deploys").arg(i), "[]");
        const NetlifyAPI netlify = client();
        const auto outcome = finish(netlify.activeDeployments({}));
        // Only finishing is required here, because the twenty-page row ends in an error rather
        // than a value.
        QVERIFY(outcome->finished);
        QCOMPARE(requestsTo("/api/v1/sites?"), pageRequests);
        if (watched >= 0) {
            QVERIFY(outcome->value && outcome->value->isEmpty());
            QCOMPARE(requestsTo("/api/v1/sites/"), watched);
        }
        // Paging always begins at page 1.
        QCOMPARE(m_server->requests().first().target, sitesPath(1));
    }

    void stateWords_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QJsonValue>("message");
        QTest::addColumn<std::optional<DeployPhase>>("active");
        QTest::addColumn<std::optional<DeployOutcome>>("finished");
        const std::optional<DeployPhase> skipped;
        const std::optional<DeployOutcome> none;
        const auto queued = std::optional<DeployPhase>(DeployPhase::queued());
        const auto building = std::optional<DeployPhase>(DeployPhase::building());
        // Pre-build states map to queued and build-stage states to building. Neither appears in
        // the recent list or as an outcome.
        for (const char *word : {"new", "pending_review", "accepted", "enqueued"})
            QTest::newRow(word) << word << QJsonValue() << queued << none;
        for (const char *word :
             {"building", "uploading", "uploaded", "preparing", "prepared", "processing", "processed", "retrying"})
            QTest::newRow(word) << word << QJsonValue() << building << none;
        // Only ready, error and rejected finish. For error and rejected, the messages reading
        // Canceled (mixed case) and cancelled give cancelled, while any other message or none
        // gives failed. State words themselves are case-sensitive, so READY matches nothing.
        QTest::newRow("ready") << "ready" << QJsonValue() << skipped << std::optional(DeployOutcome::succeeded);
        QTest::newRow("error, no message")
            << "error" << QJsonValue() << skipped << std::optional(DeployOutcome::failed);
        QTest::newRow("error, build failed") << "error" << QJsonValue("Build script returned non-zero exit code: 2")
                                             << skipped << std::optional(DeployOutcome::failed);
        QTest::newRow("error, Canceled") << "error" << QJsonValue("Build was CanCeled by a newer deploy") << skipped
                                         << std::optional(DeployOutcome::cancelled);
        QTest::newRow("rejected, other message")
            << "rejected" << QJsonValue("Deploy skipped") << skipped << std::optional(DeployOutcome::failed);
        QTest::newRow("rejected, cancelled")
            << "rejected" << QJsonValue("cancelled") << skipped << std::optional(DeployOutcome::cancelled);
        QTest::newRow("upper case") << "READY" << QJsonValue() << skipped << none;
        QTest::newRow("unknown") << "deleted" << QJsonValue() << skipped << none;
    }
    void stateWords()
    {
        QFETCH(QString, state);
        QFETCH(QJsonValue, message);
        QFETCH(std::optional<DeployPhase>, active);
        QFETCH(std::optional<DeployOutcome>, finished);
        // The same row serves the site's deploy list and the detail route, so all three calls see
        // one state and one message.
        QJsonObject row = deploy("d1", state);
        row.insert("error_message", message);
        oneSite({row});
        m_server->respondJson("GET", "/api/v1/deploys/d1", body(row));
        const NetlifyAPI netlify = client();

        const auto activeList = finish(netlify.activeDeployments({}));
        VERIFY_DONE(activeList);
        QCOMPARE(activeList->value->size(), active ? 1 : 0);
        if (active)
            QCOMPARE(activeList->value->first().phase, *active);
        const auto recent = finish(netlify.recentDeployments({}));
        VERIFY_DONE(recent);
        QCOMPARE(recent->value->size(), finished ? 1 : 0);
        if (finished)
            QCOMPARE(recent->value->first().phase, DeployPhase::finished(*finished));
        const auto outcome = finish(netlify.outcome(produced(DeployPlatform::netlify, "d1"), {}));
        VERIFY_DONE(outcome);
        QCOMPARE(*outcome->value, finished);
    }

    void rowsBecomeDeployments()
    {
        // Bare row with no name, commit or admin_url, and a created_at that is not a parseable
        // time.
        QJsonObject bare{{"id", "d2"}, {"state", "enqueued"}, {"created_at", "yesterday"}};
        QJsonObject unsafe = deploy("d3", "building");
        // A file URL as admin_url must not become the deployment link.
        unsafe.insert("admin_url", "file:///etc");
        oneSite({deploy("d1", "building"), bare, unsafe});
        const NetlifyAPI netlify = client();
        const auto outcome = finish(netlify.activeDeployments({}));
        VERIFY_DONE(outcome);
        const QList<Deployment> &list = *outcome->value;
        QCOMPARE(list.size(), 3);
        // The link appends /deploys/<id> to admin_url, and the .123 s created_at is expected to
        // equal a whole-second time. Netlify deployments carry no app id.
        const Deployment expected{DeployPlatform::netlify,
                                  "d1",
                                  "marketing",
                                  DeployPhase::building(),
                                  QStringLiteral("4f2a9c1d"),
                                  QStringLiteral("Update pricing page"),
                                  utc(2024, 5, 1, 10, 0, 0),
                                  QUrl("https://app.netlify.com/sites/marketing/deploys/d1"),
                                  std::nullopt};
        QCOMPARE(list[0], expected);
        // A missing name falls back to a fixed label, and missing or unparseable fields stay
        // empty.
        QCOMPARE(list[1].appName, QStringLiteral("Netlify site"));
        QCOMPARE(list[1].phase, DeployPhase::queued());
        QVERIFY(!list[1].createdAt);
        QVERIFY(!list[1].url);
        QVERIFY(!list[1].commit);
        QVERIFY(!list[2].url);
    }

    // The site list lasts five minutes per token; answers keep the site order.
    void sitesAreCachedPerToken()
    {
        m_server->respondJson("GET", sitesPath(1), sitesBody(0, 2));
        // site-0 answers 300 ms late, so site-1 finishes first, yet the result must still list
        // site-0's deploy first.
        LocalHttpServer::Response slow;
        slow.body = body(QJsonArray{deploy("first", "building")});
        slow.delay = std::chrono::milliseconds(300);
        m_server->respond("GET", "/api/v1/sites/site-0/deploys", slow);
        m_server->respondJson("GET", "/api/v1/sites/site-1/deploys", body(QJsonArray{deploy("second", "building")}));

        const auto ids = [](const QList<Deployment> &list) {
            QStringList out;
            for (const auto &deployment : list)
                out.append(deployment.platformID);
            return out;
        };
        const NetlifyAPI netlify = client();
        const auto first = finish(netlify.activeDeployments({}));
        VERIFY_DONE(first);
        QCOMPARE(ids(*first->value), QStringList({"first", "second"}));
        QCOMPARE(requestsTo("/api/v1/sites?"), 1);

        // At 299 s the site list is reused, so the recent call only fetches deploys.
        m_clock->advance(std::chrono::seconds(299));
        VERIFY_DONE(finish(netlify.recentDeployments({})));
        QCOMPARE(requestsTo("/api/v1/sites?"), 1);
        // A client with another token does not share the entry and fetches its own site list.
        const NetlifyAPI other = client(QStringLiteral("other-token"));
        VERIFY_DONE(finish(other.activeDeployments({})));
        QCOMPARE(requestsTo("/api/v1/sites?"), 2);
        // At 300 s in total, the first token's entry expires and page 1 is fetched a third time.
        m_clock->advance(std::chrono::seconds(1));
        VERIFY_DONE(finish(netlify.activeDeployments({})));
        QCOMPARE(requestsTo("/api/v1/sites?"), 3);
    }

    // The site row in this body has no id.
    void errorsOfTheSiteList_data() { addErrorRows(QStringLiteral("Netlify"), R"([{"name":"no id"}])"); }
    void errorsOfTheSiteList()
    {
        QFETCH(LocalHttpServer::Response, answer);
        QFETCH(ExpectedError, expected);
        m_server->respond("GET", sitesPath(1), answer);
        const NetlifyAPI netlify = client();
        verifyError(finish(netlify.activeDeployments({})), DeployPlatform::netlify, expected);
        // Nothing was cached: the next call asks again.
        verifyError(finish(netlify.recentDeployments({})), DeployPlatform::netlify, expected);
        QCOMPARE(requestsTo("/api/v1/sites?"), 2);
    }

    void errorsOfOneSite_data() { addErrorRows(QStringLiteral("Netlify"), R"([{"id":"d1"}])"); }
    void errorsOfOneSite()
    {
        QFETCH(LocalHttpServer::Response, answer);
        QFETCH(ExpectedError, expected);
        // site-0 answers normally, yet site-1's failure must fail the whole call. The outcome for
        // d1 hits the same failing answer on the detail route.
        m_server->respondJson("GET", sitesPath(1), sitesBody(0, 2));
        m_server->respondJson("GET", "/api/v1/sites/site-0/deploys", body(QJsonArray{deploy("d0", "building")}));
        m_server->respond("GET", "/api/v1/sites/site-1/deploys", answer);
        m_server->respond("GET", "/api/v1/deploys/d1", answer);
        const NetlifyAPI netlify = client();
        verifyError(finish(netlify.activeDeployments({})), DeployPlatform::netlify, expected);
        verifyError(finish(netlify.recentDeployments({})), DeployPlatform::netlify, expected);
        verifyError(finish(netlify.outcome(produced(DeployPlatform::netlify, "d1"), {})), DeployPlatform::netlify,
                    expected);
    }
};

VARNELO_TEST_MAIN(TestNetlifyApi)
#include "tst_netlifyapi.moc"
