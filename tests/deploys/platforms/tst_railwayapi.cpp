/*
 * Drives RailwayAPI against a LocalHttpServer that answers every POST to /graphql/v2 with a
 * GraphQL body picked by the query document it just received. A list call first sends a discovery
 * document for the project ids and keeps the result in a DeployListCache timed by a FakeClock. It
 * then sends one document holding one aliased deployments query per project (p0, p1, …). An
 * outcome call sends a single query with the deployment id as a variable. The helpers in the
 * anonymous namespace build the canned answers. The tests check request shape, status words, row
 * conversion, GraphQL and HTTP error kinds, and when discovery is cached.
 */
#include "deploys/platforms/PlatformTestSupport.h"
#include "deploys/platforms/RailwayAPI.h"
#include "support/FakeClock.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Must match the client's discovery document character for character, because the init handler
// compares against it to choose m_meAnswer.
const QString meQuery = QStringLiteral("query { me { workspaces { projects { edges { node { id } } } } } }");
// Selection set that the client appends after each aliased deployments call; expected documents
// are built by concatenating it.
const QString fields =
    QStringLiteral(" { edges { node { id status createdAt projectId serviceId meta service { name } } } }");

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Wraps nodes in the GraphQL edges/node shape, e.g. two nodes become
// {"edges":[{"node":a},{"node":b}]}.
QJsonObject connection(const QList<QJsonObject> &nodes)
{
    QJsonArray edges;
    for (const auto &node : nodes)
        edges.append(QJsonObject{{"node", node}});
    return QJsonObject{{"edges", edges}};
}

// Each inner list is one workspace's project ids, so meAnswer({{"a","b"},{}}) gives two
// workspaces, the second with no projects.
QByteArray meAnswer(const QList<QStringList> &workspaces)
{
    QJsonArray list;
    for (const auto &projects : workspaces) {
        QList<QJsonObject> nodes;
        for (const auto &id : projects)
            nodes.append(QJsonObject{{"id", id}});
        list.append(QJsonObject{{"projects", connection(nodes)}});
    }
    return json(QJsonObject{{"data", QJsonObject{{"me", QJsonObject{{"workspaces", list}}}}}});
}

// Row with every optional field filled, so a test can check that each one is carried into the
// Deployment.
QJsonObject row(const QString &id, const QString &status)
{
    return QJsonObject{
        {"id", id},
        {"status", status},
        {"createdAt", "2024-05-01T10:00:00.123Z"},
        {"projectId", "proj-1"},
        {"serviceId", "svc-1"},
        {"meta", QJsonObject{{"commitHash", "0a1b2c3d4e"}, {"commitMessage", "Ship it"}, {"branch", "main"}}},
        {"service", QJsonObject{{"name", "worker"}}}};
}

// Puts all rows under alias p0 only, which fits the one-project discovery answer that init
// scripts.
QByteArray listAnswer(const QList<QJsonObject> &rows)
{
    return json(QJsonObject{{"data", QJsonObject{{"p0", connection(rows)}}}});
}

} // namespace

class TestRailwayApi : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LocalHttpServer> m_server;
    std::unique_ptr<FakeClock> m_clock;
    std::unique_ptr<DeployListCache> m_cache;
    // Answers the init handler chooses from; a test overwrites them before calling the client, and
    // later requests see the new value.
    QByteArray m_meAnswer;
    QByteArray m_listAnswer;
    QByteArray m_singleAnswer;

    // The base URL is the local server root. The client holds the per-test cache by reference, so
    // it must not outlive cleanup.
    RailwayAPI client(const QString &token = QStringLiteral("rw-token")) const
    {
        return RailwayAPI(token, QUrl(m_server->url(QString())), *m_cache);
    }
    // Query strings of all requests in arrival order, used to count how often discovery was sent.
    QStringList documents() const
    {
        QStringList list;
        for (const auto &request : m_server->requests())
            list.append(QJsonDocument::fromJson(request.body).object().value("query").toString());
        return list;
    }

private Q_SLOTS:
    // A fresh server, clock and cache for each test, so a cached discovery result never carries
    // over from one test to the next.
    void init()
    {
        m_server = std::make_unique<LocalHttpServer>();
        QVERIFY(m_server->isListening());
        m_clock = std::make_unique<FakeClock>();
        m_cache = std::make_unique<DeployListCache>(*m_clock);
        // The endpoint's answer follows the document just received.
        connect(m_server.get(), &LocalHttpServer::requestReceived, this, [this] {
            const QString document =
                QJsonDocument::fromJson(m_server->lastRequest().body).object().value("query").toString();
            // Any document that is neither discovery nor the single-deployment query (it starts
            // with "query($id") is taken for a list query.
            QByteArray answer = m_listAnswer;
            if (document == meQuery)
                answer = m_meAnswer;
            else if (document.startsWith(QLatin1String("query($id")))
                answer = m_singleAnswer;
            // The reply is scripted again on every request, so the answer always follows the
            // current m_*Answer fields.
            m_server->respondJson("POST", "/graphql/v2", answer);
        });
        m_meAnswer = meAnswer({{"proj-1"}});
        m_listAnswer = listAnswer({});
        m_singleAnswer = json(QJsonObject{{"data", QJsonObject{{"deployment", QJsonObject{{"status", "SUCCESS"}}}}}});
    }
    void cleanup()
    {
        // Reverse order of construction: the cache was built on *m_clock and the client talks to
        // m_server.
        m_cache.reset();
        m_clock.reset();
        m_server.reset();
    }

    void requestsArePostsOfTheDocuments()
    {
        // The second project id has a quote and a backslash to check escaping inside the document.
        // The empty middle workspace adds no alias, so the three ids become p0..p2.
        m_meAnswer = meAnswer({{"a", "b\"q\\"}, {}, {"c"}});
        const RailwayAPI railway = client();
        VERIFY_DONE(finish(railway.activeDeployments({})));
        VERIFY_DONE(finish(railway.recentDeployments({})));
        // The id with quotes goes into variables rather than the document, so it needs no
        // escaping.
        VERIFY_DONE(finish(railway.outcome(produced(DeployPlatform::railway, "dep \"1\""), {})));
        // One discovery request plus three calls: the recent list reuses the cached project ids,
        // and outcome needs none.
        QCOMPARE(m_server->requestCount(), 4);
        for (const auto &request : m_server->requests()) {
            QCOMPARE(request.method, QByteArray("POST"));
            QCOMPARE(request.target, QStringLiteral("/graphql/v2"));
            QCOMPARE(request.header("Authorization"), QByteArray("Bearer rw-token"));
            QCOMPARE(request.header("Accept"), QByteArray("application/json"));
            QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        }
        const auto body = [this](int i) { return QJsonDocument::fromJson(m_server->requests().at(i).body).object(); };
        QCOMPARE(body(0), (QJsonObject{{"query", meQuery}, {"variables", QJsonObject()}}));
        // Active lists ask for 20 rows per project with a status filter of the six in-progress
        // words. Recent lists ask for 10 rows per project with no filter.
        const QString active =
            "query { p0: deployments(first: 20, input: { projectId: \"a\", status: { in: [QUEUED, WAITING, "
            "INITIALIZING, NEEDS_APPROVAL, BUILDING, DEPLOYING] } })" +
            fields +
            " p1: deployments(first: 20, input: { projectId: \"b\\\"q\\\\\", status: { in: [QUEUED, WAITING, "
            "INITIALIZING, NEEDS_APPROVAL, BUILDING, DEPLOYING] } })" +
            fields +
            " p2: deployments(first: 20, input: { projectId: \"c\", status: { in: [QUEUED, WAITING, "
            "INITIALIZING, NEEDS_APPROVAL, BUILDING, DEPLOYING] } })" +
            fields + " }";
        QCOMPARE(body(1), (QJsonObject{{"query", active}, {"variables", QJsonObject()}}));
        const QString recent = "query { p0: deployments(first: 10, input: { projectId: \"a\" })" + fields +
                               " p1: deployments(first: 10, input: { projectId: \"b\\\"q\\\\\" })" + fields +
                               " p2: deployments(first: 10, input: { projectId: \"c\" })" + fields + " }";
        QCOMPARE(body(2), (QJsonObject{{"query", recent}, {"variables", QJsonObject()}}));
        QCOMPARE(body(3), (QJsonObject{{"query", "query($id: String!) { deployment(id: $id) { status } }"},
                                       {"variables", QJsonObject{{"id", "dep \"1\""}}}}));
    }

    // With no projects, the list calls send only discovery, and the empty project list is cached
    // like any other result.
    void noProjectsMeansOneRequest()
    {
        m_meAnswer = meAnswer({});
        const RailwayAPI railway = client();
        const auto active = finish(railway.activeDeployments({}));
        VERIFY_DONE(active);
        QVERIFY(active->value->isEmpty());
        VERIFY_DONE(finish(railway.recentDeployments({})));
        QCOMPARE(documents(), QStringList({meQuery}));
        // After 300 seconds of fake time the cached project list has expired, so discovery is sent
        // again.
        m_clock->advance(std::chrono::seconds(300));
        VERIFY_DONE(finish(railway.recentDeployments({})));
        QCOMPARE(documents(), QStringList({meQuery, meQuery}));
    }

    // Columns give the phase in the active list, the outcome in the recent list, and the result of
    // outcome(); an empty optional means the row is dropped or no outcome is given.
    void statusWords_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<std::optional<DeployPhase>>("active");
        QTest::addColumn<std::optional<DeployOutcome>>("history");
        QTest::addColumn<std::optional<DeployOutcome>>("outcome");
        const std::optional<DeployPhase> skipped;
        const std::optional<DeployOutcome> none;
        const auto queued = std::optional<DeployPhase>(DeployPhase::queued());
        const auto building = std::optional<DeployPhase>(DeployPhase::building());
        for (const char *word : {"QUEUED", "WAITING", "INITIALIZING", "NEEDS_APPROVAL"})
            QTest::newRow(word) << word << queued << none << none;
        for (const char *word : {"BUILDING", "DEPLOYING"})
            QTest::newRow(word) << word << building << none << none;
        const auto succeeded = std::optional(DeployOutcome::succeeded);
        const auto failed = std::optional(DeployOutcome::failed);
        const auto cancelled = std::optional(DeployOutcome::cancelled);
        QTest::newRow("SUCCESS") << "SUCCESS" << skipped << succeeded << succeeded;
        QTest::newRow("SLEEPING") << "SLEEPING" << skipped << succeeded << succeeded;
        QTest::newRow("FAILED") << "FAILED" << skipped << failed << failed;
        QTest::newRow("CRASHED") << "CRASHED" << skipped << failed << failed;
        // REMOVED and REMOVING are both read as success in the history list but as cancelled by
        // outcome().
        QTest::newRow("REMOVED") << "REMOVED" << skipped << succeeded << cancelled;
        QTest::newRow("REMOVING") << "REMOVING" << skipped << succeeded << cancelled;
        QTest::newRow("SKIPPED") << "SKIPPED" << skipped << cancelled << cancelled;
        // Status words are matched case-sensitively, so lower-case and unknown words are treated
        // alike.
        QTest::newRow("lower case") << "building" << skipped << none << none;
        QTest::newRow("unknown") << "PAUSED" << skipped << none << none;
    }
    void statusWords()
    {
        QFETCH(QString, status);
        QFETCH(std::optional<DeployPhase>, active);
        QFETCH(std::optional<DeployOutcome>, history);
        QFETCH(std::optional<DeployOutcome>, outcome);
        // The same status word is served to all three calls, so each mapping is checked against
        // the same input.
        m_listAnswer = listAnswer({row("dep-1", status)});
        m_singleAnswer = json(QJsonObject{{"data", QJsonObject{{"deployment", QJsonObject{{"status", status}}}}}});
        const RailwayAPI railway = client();
        const auto activeList = finish(railway.activeDeployments({}));
        VERIFY_DONE(activeList);
        // The fake server ignores the status filter in the query, so this count shows the client
        // filters rows by status itself as well.
        QCOMPARE(activeList->value->size(), active ? 1 : 0);
        if (active)
            QCOMPARE(activeList->value->first().phase, *active);
        const auto recent = finish(railway.recentDeployments({}));
        VERIFY_DONE(recent);
        QCOMPARE(recent->value->size(), history ? 1 : 0);
        if (history)
            QCOMPARE(recent->value->first().phase, DeployPhase::finished(*history));
        const auto single = finish(railway.outcome(produced(DeployPlatform::railway, "dep-1"), {}));
        VERIFY_DONE(single);
        QCOMPARE(*single->value, outcome);
    }

    // Rows from aliases p0 and p1 are joined in alias order, then in row order within each alias.
    void rowsBecomeDeployments()
    {
        // Only the required id and status (plus projectId) are present, to check the fallbacks for
        // every optional field.
        QJsonObject bare{{"id", "dep-2"}, {"status", "QUEUED"}, {"projectId", "proj-1"}};
        QJsonObject other = row("dep-3", "BUILDING");
        m_meAnswer = meAnswer({{"proj-1", "proj-2"}});
        m_listAnswer = json(QJsonObject{
            {"data", QJsonObject{{"p0", connection({row("dep-1", "DEPLOYING"), bare})}, {"p1", connection({other})}}}});
        const RailwayAPI railway = client();
        const auto outcome = finish(railway.activeDeployments({}));
        VERIFY_DONE(outcome);
        const QList<Deployment> &list = *outcome->value;
        QCOMPARE(list.size(), 3);
        // The URL is built from projectId, serviceId and the deployment id; a Railway deployment
        // carries no context.
        const Deployment expected{DeployPlatform::railway,
                                  "dep-1",
                                  "worker",
                                  DeployPhase::building(),
                                  QStringLiteral("0a1b2c3d4e"),
                                  QStringLiteral("Ship it"),
                                  utc(2024, 5, 1, 10, 0, 0),
                                  QUrl("https://railway.com/project/proj-1/service/svc-1?id=dep-1"),
                                  std::nullopt};
        QCOMPARE(list[0], expected);
        // With no service object, the app name falls back to this fixed text, and commit, message,
        // URL and time stay empty.
        QCOMPARE(list[1].appName, QStringLiteral("Railway service"));
        QVERIFY(!list[1].commit && !list[1].commitMessage && !list[1].url && !list[1].createdAt);
        QCOMPARE(list[2].platformID, QStringLiteral("dep-3"));
    }

    // Each row gives a list answer and the error kind expected from activeDeployments.
    void graphQLErrors_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<DeployAPIError::Kind>("kind");
        using Kind = DeployAPIError::Kind;
        const QJsonObject data{{"p0", connection({row("dep-1", "BUILDING")})}};
        // The first error's message is compared to "not authorized" without regard to case.
        QTest::newRow("not authorized, any case")
            << json({{"data", data}, {"errors", QJsonArray{QJsonObject{{"message", "Not Authorized"}}}}})
            << Kind::unauthorized;
        QTest::newRow("only the first error counts")
            << json({{"errors", QJsonArray{QJsonObject{{"message", "Problem processing request"}},
                                           QJsonObject{{"message", "not authorized"}}}}})
            << Kind::invalidResponse;
        QTest::newRow("other message") << json({{"data", data},
                                                {"errors", QJsonArray{QJsonObject{{"message", "Boom"}}}}})
                                       << Kind::invalidResponse;
        // The data is parsed before the errors are read, so a null alias fails as an invalid
        // response even though the message would mean unauthorized.
        QTest::newRow("null alias read before the error")
            << json({{"data", QJsonObject{{"p0", QJsonValue()}}},
                     {"errors", QJsonArray{QJsonObject{{"message", "Not authorized"}}}}})
            << Kind::invalidResponse;
        // An empty errors array with no data is still invalid, because the data is missing.
        QTest::newRow("no data, no errors") << json({{"errors", QJsonArray()}}) << Kind::invalidResponse;
        QTest::newRow("error without message")
            << json({{"data", data}, {"errors", QJsonArray{QJsonObject{{"code", 1}}}}}) << Kind::invalidResponse;
        // A row without status, or a service object without a name, makes the whole answer invalid
        // rather than being skipped.
        QTest::newRow("row without status")
            << json({{"data", QJsonObject{{"p0", connection({QJsonObject{{"id", "x"}}})}}}}) << Kind::invalidResponse;
        QTest::newRow("service without name")
            << json({{"data",
                      QJsonObject{{"p0", connection({QJsonObject{
                                             {"id", "x"}, {"status", "QUEUED"}, {"service", QJsonObject()}}})}}}})
            << Kind::invalidResponse;
    }
    void graphQLErrors()
    {
        QFETCH(QByteArray, answer);
        QFETCH(DeployAPIError::Kind, kind);
        m_listAnswer = answer;
        const RailwayAPI railway = client();
        const auto outcome = finish(railway.activeDeployments({}));
        QVERIFY(outcome->finished);
        const auto error = outcome->errorAs<DeployAPIError>();
        // The error text is shown as the failure message when the call did not fail with a
        // DeployAPIError.
        QVERIFY2(error, outcome->errorText().constData());
        QCOMPARE(error->platform(), DeployPlatform::railway);
        QCOMPARE(error->kind(), kind);
    }

    // An empty errors array is not an error, so the rows in data are returned.
    void emptyErrorsListKeepsTheData()
    {
        m_listAnswer =
            json({{"data", QJsonObject{{"p0", connection({row("dep-1", "QUEUED")})}}}, {"errors", QJsonArray()}});
        const RailwayAPI railway = client();
        const auto outcome = finish(railway.activeDeployments({}));
        VERIFY_DONE(outcome);
        QCOMPARE(outcome->value->size(), 1);
    }

    // A failed discovery is not cached: the second call sends discovery again, and the third
    // reuses that successful result, which makes two discovery documents in all.
    void failedDiscoveryIsNotCached()
    {
        m_meAnswer = json({{"errors", QJsonArray{QJsonObject{{"message", "Not Authorized"}}}}});
        const RailwayAPI railway = client();
        QVERIFY(finish(railway.activeDeployments({}))->errorAs<DeployAPIError>());
        m_meAnswer = meAnswer({{"proj-1"}});
        VERIFY_DONE(finish(railway.activeDeployments({})));
        VERIFY_DONE(finish(railway.recentDeployments({})));
        QCOMPARE(documents().count(meQuery), 2);
    }

    void httpErrors_data() { addErrorRows(QStringLiteral("Railway"), R"({"data":{"me":{}}})"); }
    void httpErrors()
    {
        QFETCH(LocalHttpServer::Response, answer);
        QFETCH(ExpectedError, expected);
        // Removes the per-request handler so that it cannot overwrite the error response scripted
        // next.
        disconnect(m_server.get(), nullptr, this, nullptr);
        // Every POST now gets this answer, so the discovery request itself fails and both list
        // calls report the expected error.
        m_server->respond("POST", "/graphql/v2", answer);
        const RailwayAPI railway = client();
        verifyError(finish(railway.activeDeployments({})), DeployPlatform::railway, expected);
        verifyError(finish(railway.recentDeployments({})), DeployPlatform::railway, expected);
    }
};

VARNELO_TEST_MAIN(TestRailwayApi)
#include "tst_railwayapi.moc"
