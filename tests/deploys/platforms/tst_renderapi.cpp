/*
 * Drives RenderAPI against a LocalHttpServer scripted per path, where every request is a GET with
 * a bearer token. A list call pages through /v1/services (100 per page, using the last item's
 * cursor) and keeps the service list in a DeployListCache timed by a FakeClock. It then fetches
 * each service's deploys, with limit=3 for active and limit=5 for recent lists. outcome() fetches
 * a single deploy, taking the service id from the deployment's context. The helpers build service
 * pages and deploy lists.
 */
#include "deploys/platforms/PlatformTestSupport.h"
#include "deploys/platforms/RenderAPI.h"
#include "support/FakeClock.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A service whose id, name and dashboard URL all use the index, e.g. index 4 gives srv-4 and
// api-4; the cursor is left out when none is given.
QJsonObject serviceItem(int index, std::optional<QString> cursor)
{
    QJsonObject item{{"service", QJsonObject{{"id", QStringLiteral("srv-%1").arg(index)},
                                             {"name", QStringLiteral("api-%1").arg(index)},
                                             {"type", "web_service"},
                                             {"dashboardUrl",
                                              QStringLiteral("https://dashboard.render.com/web/srv-%1").arg(index)}}}};
    if (cursor)
        item.insert("cursor", *cursor);
    return item;
}

// Items numbered first to first+count-1, each with cursor cN when cursors is set, e.g. page(100,
// 3) gives srv-100..srv-102 with cursors c100..c102.
QByteArray page(int first, int count, bool cursors = true)
{
    QJsonArray items;
    for (int i = first; i < first + count; ++i)
        items.append(serviceItem(i, cursors ? std::optional<QString>(QStringLiteral("c%1").arg(i)) : std::nullopt));
    return QJsonDocument(items).toJson(QJsonDocument::Compact);
}

QJsonObject deploy(const QString &id, const QString &status)
{
    return QJsonObject{{"id", id},
                       {"status", status},
                       {"trigger", "new_commit"},
                       {"createdAt", "2024-05-01T10:00:00.123456Z"},
                       {"commit", QJsonObject{{"id", "a1b2c3d4e5"}, {"message", "Bump deps"}}}};
}

// Each deploy row is wrapped with a cursor, matching the shape of Render's deploy list.
QByteArray deploys(const QList<QJsonObject> &rows)
{
    QJsonArray items;
    for (const auto &row : rows)
        items.append(QJsonObject{{"deploy", row}, {"cursor", "x"}});
    return QJsonDocument(items).toJson(QJsonDocument::Compact);
}

} // namespace

class TestRenderApi : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LocalHttpServer> m_server;
    std::unique_ptr<FakeClock> m_clock;
    std::unique_ptr<DeployListCache> m_cache;

    RenderAPI client(const QString &token = QStringLiteral("rnd-token")) const
    {
        return RenderAPI(token, QUrl(m_server->url(QString())), *m_cache);
    }
    // path() drops the query, so this picks out every page of the service list, whatever its
    // cursor.
    QStringList serviceTargets() const
    {
        QStringList targets;
        for (const auto &request : m_server->requests()) {
            if (request.path() == QLatin1String("/v1/services"))
                targets.append(request.target);
        }
        return targets;
    }
    // The deploys route is registered without a query, so it answers both the limit=3 and limit=5
    // requests.
    void oneService(const QList<QJsonObject> &rows)
    {
        m_server->respondJson("GET", "/v1/services?limit=100", page(0, 1));
        m_server->respondJson("GET", "/v1/services/srv-0/deploys", deploys(rows));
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
        // Reverse order of construction: the cache was built on *m_clock.
        m_cache.reset();
        m_clock.reset();
        m_server.reset();
    }

    void requestLines()
    {
        oneService({deploy("dep-1", "build_in_progress")});
        // A slash in the service id and a question mark in the deploy id must reach the server
        // percent-encoded as path segments.
        m_server->respondJson("GET", "/v1/services/srv%2F9/deploys/dep%3F1",
                              QJsonDocument(deploy("dep?1", "live")).toJson());
        const RenderAPI render = client();
        VERIFY_DONE(finish(render.activeDeployments({})));
        VERIFY_DONE(finish(render.recentDeployments({})));
        // The service id for outcome() comes from the deployment's context, here srv/9.
        VERIFY_DONE(finish(render.outcome(produced(DeployPlatform::render, "dep?1", QStringLiteral("srv/9")), {})));
        QStringList targets;
        for (const auto &request : m_server->requests()) {
            targets.append(request.target);
            QCOMPARE(request.method, QByteArray("GET"));
            QCOMPARE(request.header("Authorization"), QByteArray("Bearer rnd-token"));
            QCOMPARE(request.header("Accept"), QByteArray("application/json"));
        }
        // The service list is fetched once and reused by the recent call; the single deploy needs
        // no service list.
        QCOMPARE(targets.join(' '),
                 QStringList({"/v1/services?limit=100", "/v1/services/srv-0/deploys?limit=3",
                              "/v1/services/srv-0/deploys?limit=5", "/v1/services/srv%2F9/deploys/dep%3F1"})
                     .join(' '));
    }

    // A Base64 cursor carries "+", "/" and "="; each must reach Render encoded.
    void cursorsAreEncodedAsQueryValues()
    {
        // A full page whose last item gets a cursor with characters that need encoding in a query,
        // since paging continues from the last item's cursor.
        QByteArray first = page(0, 100);
        QJsonArray items = QJsonDocument::fromJson(first).array();
        QJsonObject last = items.last().toObject();
        last.insert("cursor", "ab+c/d==");
        items.replace(99, last);
        m_server->respondJson("GET", "/v1/services?limit=100", QJsonDocument(items).toJson());
        // The cursor is placed before limit in the query and percent-encoded.
        m_server->respondJson("GET", "/v1/services?cursor=ab%2Bc%2Fd%3D%3D&limit=100", page(100, 3));
        // All 103 services get an empty deploy list, so the call succeeds after both pages.
        for (int i = 0; i < 103; ++i)
            m_server->respondJson("GET", QStringLiteral("/v1/services/srv-%1/deploys").arg(i), "[]");
        const RenderAPI render = client();
        VERIFY_DONE(finish(render.activeDeployments({})));
        QCOMPARE(serviceTargets(),
                 QStringList({"/v1/services?limit=100", "/v1/services?cursor=ab%2Bc%2Fd%3D%3D&limit=100"}));
        // Two page requests plus one deploy request for each of the 103 services.
        QCOMPARE(m_server->requestCount(), 2 + 103);
    }

    // Paging stops on a page with fewer than 100 items, on a full page without a cursor, or after
    // 20 pages even when more full pages are scripted.
    void servicePaging_data()
    {
        QTest::addColumn<int>("fullPages");
        QTest::addColumn<int>("lastPage");
        QTest::addColumn<bool>("cursors");
        QTest::addColumn<int>("pageRequests");
        QTest::newRow("no services") << 0 << 0 << true << 1;
        QTest::newRow("99 on the first page") << 0 << 99 << true << 1;
        QTest::newRow("100 without cursor") << 1 << 0 << false << 1;
        QTest::newRow("two pages") << 1 << 5 << true << 2;
        QTest::newRow("twenty full pages, more promised") << 25 << 0 << true << 20;
    }
    void servicePaging()
    {
        QFETCH(int, fullPages);
        QFETCH(int, lastPage);
        QFETCH(bool, cursors);
        QFETCH(int, pageRequests);
        // Page p after the first continues from the previous page's last cursor, c(p*100-1), so
        // page 1 uses c99. Pages before fullPages hold 100 items, and the last holds lastPage
        // items.
        for (int p = 0; p <= fullPages; ++p) {
            const QString path = p == 0 ? QStringLiteral("/v1/services?limit=100")
                                        : QStringLiteral("/v1/services?cursor=c%1&limit=100").arg(p * 100 - 1);
            m_server->respondJson("GET", path, page(p * 100, p < fullPages ? 100 : lastPage, cursors));
        }
        const RenderAPI render = client();
        // Unscripted deploy lists answer 404: a call with services fails after the paging.
        const auto outcome = finish(render.activeDeployments({}));
        QVERIFY(outcome->finished);
        QCOMPARE(serviceTargets().size(), pageRequests);
        // A value only comes back when there are no services at all, because any service leads to
        // an unscripted deploy route.
        QCOMPARE(outcome->value.has_value(), fullPages == 0 && lastPage == 0);
        if (pageRequests > 1)
            QCOMPARE(serviceTargets().at(1), QStringLiteral("/v1/services?cursor=c99&limit=100"));
    }

    // Render's words are lower case and matched exactly, so "LIVE" is not recognised; deactivated
    // counts as success.
    void statusWords_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<std::optional<DeployPhase>>("active");
        QTest::addColumn<std::optional<DeployOutcome>>("finished");
        const std::optional<DeployPhase> skipped;
        const std::optional<DeployOutcome> none;
        const auto queued = std::optional<DeployPhase>(DeployPhase::queued());
        const auto building = std::optional<DeployPhase>(DeployPhase::building());
        QTest::newRow("created") << "created" << queued << none;
        QTest::newRow("queued") << "queued" << queued << none;
        QTest::newRow("build_in_progress") << "build_in_progress" << building << none;
        QTest::newRow("update_in_progress") << "update_in_progress" << building << none;
        QTest::newRow("pre_deploy_in_progress") << "pre_deploy_in_progress" << building << none;
        QTest::newRow("live") << "live" << skipped << std::optional(DeployOutcome::succeeded);
        QTest::newRow("deactivated") << "deactivated" << skipped << std::optional(DeployOutcome::succeeded);
        QTest::newRow("build_failed") << "build_failed" << skipped << std::optional(DeployOutcome::failed);
        QTest::newRow("update_failed") << "update_failed" << skipped << std::optional(DeployOutcome::failed);
        QTest::newRow("pre_deploy_failed") << "pre_deploy_failed" << skipped << std::optional(DeployOutcome::failed);
        QTest::newRow("canceled") << "canceled" << skipped << std::optional(DeployOutcome::cancelled);
        QTest::newRow("upper case") << "LIVE" << skipped << none;
        QTest::newRow("unknown") << "suspended" << skipped << none;
    }
    void statusWords()
    {
        QFETCH(QString, status);
        QFETCH(std::optional<DeployPhase>, active);
        QFETCH(std::optional<DeployOutcome>, finished);
        oneService({deploy("dep-1", status)});
        // Answers outcome() for the same deploy, so the single-deploy mapping is checked against
        // the same word.
        m_server->respondJson("GET", "/v1/services/srv-0/deploys/dep-1",
                              QJsonDocument(deploy("dep-1", status)).toJson());
        const RenderAPI render = client();
        const auto activeList = finish(render.activeDeployments({}));
        VERIFY_DONE(activeList);
        QCOMPARE(activeList->value->size(), active ? 1 : 0);
        if (active)
            QCOMPARE(activeList->value->first().phase, *active);
        const auto recent = finish(render.recentDeployments({}));
        VERIFY_DONE(recent);
        QCOMPARE(recent->value->size(), finished ? 1 : 0);
        if (finished)
            QCOMPARE(recent->value->first().phase, DeployPhase::finished(*finished));
        const auto outcome =
            finish(render.outcome(produced(DeployPlatform::render, "dep-1", QStringLiteral("srv-0")), {}));
        VERIFY_DONE(outcome);
        QCOMPARE(*outcome->value, finished);
    }

    void deploysBecomeDeployments()
    {
        // The commit has a message but no id, and the date cannot be parsed, so commit and
        // createdAt come out empty while the message is kept.
        QJsonObject messageOnly = deploy("dep-2", "queued");
        messageOnly.insert("commit", QJsonObject{{"message", "Manual deploy"}});
        messageOnly.insert("createdAt", "not a date");
        QJsonObject bare{{"id", "dep-3"}, {"status", "created"}};
        QJsonArray services = QJsonDocument::fromJson(page(0, 2)).array();
        QJsonObject second = services[1].toObject();
        QJsonObject service = second["service"].toObject();
        // The second service loses its dashboard URL, so its deploys get no URL.
        service.remove("dashboardUrl");
        second["service"] = service;
        services[1] = second;
        m_server->respondJson("GET", "/v1/services?limit=100", QJsonDocument(services).toJson());
        m_server->respondJson("GET", "/v1/services/srv-0/deploys",
                              deploys({deploy("dep-1", "build_in_progress"), messageOnly}));
        m_server->respondJson("GET", "/v1/services/srv-1/deploys", deploys({bare}));
        const RenderAPI render = client();
        const auto outcome = finish(render.activeDeployments({}));
        VERIFY_DONE(outcome);
        const QList<Deployment> &list = *outcome->value;
        QCOMPARE(list.size(), 3);
        // The URL is the service's dashboard URL with "/deploys/" and the deploy id added; the
        // context is the service id, which outcome() needs later.
        const Deployment expected{DeployPlatform::render,
                                  "dep-1",
                                  "api-0",
                                  DeployPhase::building(),
                                  QStringLiteral("a1b2c3d4e5"),
                                  QStringLiteral("Bump deps"),
                                  utc(2024, 5, 1, 10, 0, 0),
                                  QUrl("https://dashboard.render.com/web/srv-0/deploys/dep-1"),
                                  QStringLiteral("srv-0")};
        QCOMPARE(list[0], expected);
        QVERIFY(!list[1].commit);
        QCOMPARE(list[1].commitMessage, std::optional<QString>("Manual deploy"));
        QVERIFY(!list[1].createdAt);
        QCOMPARE(list[2].appName, QStringLiteral("api-1"));
        QVERIFY(!list[2].url);
        QVERIFY(!list[2].commit && !list[2].commitMessage);
        QCOMPARE(list[2].context, std::optional<QString>("srv-1"));
    }

    // Without a service id in the context no request is made, and the outcome is an empty
    // optional.
    void outcomeWithoutServiceSendsNothing()
    {
        const RenderAPI render = client();
        const auto outcome = finish(render.outcome(produced(DeployPlatform::render, "dep-1"), {}));
        VERIFY_DONE(outcome);
        QVERIFY(!outcome->value->has_value());
        QCOMPARE(m_server->requestCount(), 0);
    }

    // A page, then deploys for the active and recent calls: three requests while the
    // 299-second-old service list is still reused; at 300 seconds it is fetched again.
    void servicesAreCachedFiveMinutes()
    {
        oneService({});
        const RenderAPI render = client();
        VERIFY_DONE(finish(render.activeDeployments({})));
        m_clock->advance(std::chrono::seconds(299));
        VERIFY_DONE(finish(render.recentDeployments({})));
        QCOMPARE(serviceTargets().size(), 1);
        QCOMPARE(m_server->requestCount(), 3);
        m_clock->advance(std::chrono::seconds(1));
        VERIFY_DONE(finish(render.activeDeployments({})));
        QCOMPARE(serviceTargets().size(), 2);
    }

    void errorsOfTheServiceList_data() { addErrorRows(QStringLiteral("Render"), R"([{"service":{"id":"s"}}])"); }
    void errorsOfTheServiceList()
    {
        QFETCH(LocalHttpServer::Response, answer);
        QFETCH(ExpectedError, expected);
        // The route without a query catches the limit=100 request.
        m_server->respond("GET", "/v1/services", answer);
        const RenderAPI render = client();
        verifyError(finish(render.activeDeployments({})), DeployPlatform::render, expected);
        verifyError(finish(render.recentDeployments({})), DeployPlatform::render, expected);
        // A failed service list is not cached, so the second call requests it again.
        QCOMPARE(serviceTargets().size(), 2);
    }

    void errorsOfOneService_data() { addErrorRows(QStringLiteral("Render"), R"([{"deploy":{"id":"d"}}])"); }
    void errorsOfOneService()
    {
        QFETCH(LocalHttpServer::Response, answer);
        QFETCH(ExpectedError, expected);
        m_server->respondJson("GET", "/v1/services?limit=100", page(0, 2));
        m_server->respondJson("GET", "/v1/services/srv-0/deploys", deploys({deploy("dep-0", "queued")}));
        // One service failing fails the whole call, even though srv-0's deploys were served
        // without error.
        m_server->respond("GET", "/v1/services/srv-1/deploys", answer);
        m_server->respond("GET", "/v1/services/srv-1/deploys/dep-1", answer);
        const RenderAPI render = client();
        verifyError(finish(render.activeDeployments({})), DeployPlatform::render, expected);
        verifyError(finish(render.recentDeployments({})), DeployPlatform::render, expected);
        verifyError(finish(render.outcome(produced(DeployPlatform::render, "dep-1", QStringLiteral("srv-1")), {})),
                    DeployPlatform::render, expected);
    }
};

VARNELO_TEST_MAIN(TestRenderApi)
#include "tst_renderapi.moc"
