/*
 * Exercises VercelAPI against a LocalHttpServer that answers the list path /v6/deployments and the
 * single path /v13/deployments/<id> with canned JSON. Each test registers answers, then builds a
 * client pointed at the server root with a fixed token and an optional team. It runs
 * activeDeployments, recentDeployments or outcome through finish and checks the request sent, the
 * deployments made from the rows, or the error raised. The helpers row and listBody build the
 * answer bodies. Because init starts a new server and cleanup drops it, no registered answer or
 * request count carries from one test into the next.
 */
#include "deploys/platforms/PlatformTestSupport.h"
#include "deploys/platforms/VercelAPI.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Builds one deployment row in the shape both answers carry. state and readyState are inserted
// only when given, so a test can leave out either status field or both. created is in milliseconds
// since the epoch, the unit rowsBecomeDeploymentsInAnswerOrder expects it to be read in.
QJsonObject row(const QString &uid, std::optional<QString> state, std::optional<QString> readyState = std::nullopt)
{
    QJsonObject object{{"uid", uid},
                       {"name", "shop"},
                       {"url", "shop-" + uid + ".vercel.app"},
                       {"created", 1714557600000.0},
                       {"creator", QJsonObject{{"uid", "u1"}, {"username", "ada"}}}};
    if (state)
        object.insert("state", *state);
    if (readyState)
        object.insert("readyState", *readyState);
    return object;
}

// Wraps rows as a list answer whose pagination has a null next, so the answer reads as a single,
// final page.
QByteArray listBody(const QJsonArray &rows)
{
    return QJsonDocument(QJsonObject{{"deployments", rows},
                                     {"pagination", QJsonObject{{"count", rows.size()}, {"next", QJsonValue()}}}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

class TestVercelApi : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LocalHttpServer> m_server;

    // Passes the team on unchanged; requestLines shows it becomes the teamId query parameter when
    // present.
    VercelAPI client(std::optional<QString> team = std::nullopt) const
    {
        return VercelAPI(QStringLiteral("vc-token"), std::move(team), QUrl(m_server->url(QString())));
    }

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<LocalHttpServer>();
        QVERIFY(m_server->isListening());
    }
    void cleanup() { m_server.reset(); }

    void requestLines_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<std::optional<QString>>("team");
        QTest::addColumn<QString>("target");
        const std::optional<QString> none;
        // The team id holds +, / and =, which must reach the server percent-encoded as %2B, %2F
        // and %3D rather than being read as query syntax.
        const std::optional<QString> team = QStringLiteral("team_ab+c/d=");
        // The active list asks for 30 rows and the recent list for 20. teamId always follows
        // limit, and for outcome it is the only parameter.
        QTest::newRow("active") << "active" << none << "/v6/deployments?limit=30";
        QTest::newRow("active, team last") << "active" << team << "/v6/deployments?limit=30&teamId=team_ab%2Bc%2Fd%3D";
        QTest::newRow("recent") << "recent" << none << "/v6/deployments?limit=20";
        QTest::newRow("recent, team") << "recent" << team << "/v6/deployments?limit=20&teamId=team_ab%2Bc%2Fd%3D";
        // The id dpl/1 has its slash encoded as %2F, so it stays one path segment.
        QTest::newRow("outcome, no query") << "outcome" << none << "/v13/deployments/dpl%2F1";
        QTest::newRow("outcome, team alone")
            << "outcome" << team << "/v13/deployments/dpl%2F1?teamId=team_ab%2Bc%2Fd%3D";
    }
    void requestLines()
    {
        QFETCH(QString, operation);
        QFETCH(std::optional<QString>, team);
        QFETCH(QString, target);
        // Both paths are answered so that every operation can succeed; only the call under test
        // should reach the server.
        m_server->respondJson("GET", "/v6/deployments", listBody({}));
        m_server->respondJson("GET", "/v13/deployments/dpl%2F1", QJsonDocument(row("dpl/1", "READY")).toJson());
        const VercelAPI vercel = client(team);
        bool done = false;
        if (operation == QLatin1String("active"))
            done = finish(vercel.activeDeployments({}))->value.has_value();
        else if (operation == QLatin1String("recent"))
            done = finish(vercel.recentDeployments({}))->value.has_value();
        else
            done = finish(vercel.outcome(produced(DeployPlatform::vercel, "dpl/1"), {}))->value.has_value();
        QVERIFY(done);
        // Each operation sends exactly one request.
        QCOMPARE(m_server->requestCount(), 1);
        const auto &request = m_server->lastRequest();
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.target, target);
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer vc-token"));
        QCOMPARE(request.header("Accept"), QByteArray("application/json"));
    }

    // Which status a row stands for, and what each list and the outcome make of it.
    void statusWords_data()
    {
        QTest::addColumn<std::optional<QString>>("state");
        QTest::addColumn<std::optional<QString>>("readyState");
        // active is the phase the row gets in activeDeployments, or empty when that list leaves
        // the row out; finished is what recentDeployments and outcome make of it.
        QTest::addColumn<std::optional<DeployPhase>>("active");
        QTest::addColumn<std::optional<DeployOutcome>>("finished");
        using S = std::optional<QString>;
        const std::optional<DeployPhase> skipped;
        const std::optional<DeployOutcome> none;
        const auto queued = std::optional<DeployPhase>(DeployPhase::queued());
        const auto building = std::optional<DeployPhase>(DeployPhase::building());
        // Matching is on the exact upper-case word: QUEUED and INITIALIZING both read as queued,
        // and ERROR and BLOCKED both read as failed.
        QTest::newRow("QUEUED") << S("QUEUED") << S() << queued << none;
        QTest::newRow("INITIALIZING") << S("INITIALIZING") << S() << queued << none;
        QTest::newRow("BUILDING") << S("BUILDING") << S() << building << none;
        QTest::newRow("READY") << S("READY") << S() << skipped << std::optional(DeployOutcome::succeeded);
        QTest::newRow("ERROR") << S("ERROR") << S() << skipped << std::optional(DeployOutcome::failed);
        QTest::newRow("BLOCKED") << S("BLOCKED") << S() << skipped << std::optional(DeployOutcome::failed);
        QTest::newRow("CANCELED") << S("CANCELED") << S() << skipped << std::optional(DeployOutcome::cancelled);
        // A lower-case word matches nothing, so the row drops out of both lists and outcome is
        // empty.
        QTest::newRow("lower case") << S("ready") << S() << skipped << none;
        QTest::newRow("unknown word") << S("ARCHIVED") << S() << skipped << none;
        // When both fields are present, state decides. readyState is read only where state is
        // missing, and an unknown state is not replaced by a known readyState.
        QTest::newRow("state before readyState") << S("BUILDING") << S("QUEUED") << building << none;
        QTest::newRow("unknown state not rescued") << S("DELETED") << S("READY") << skipped << none;
        QTest::newRow("readyState alone") << S() << S("INITIALIZING") << queued << none;
        QTest::newRow("readyState READY") << S() << S("READY") << skipped << std::optional(DeployOutcome::succeeded);
        QTest::newRow("no status") << S() << S() << skipped << none;
    }
    void statusWords()
    {
        QFETCH(std::optional<QString>, state);
        QFETCH(std::optional<QString>, readyState);
        QFETCH(std::optional<DeployPhase>, active);
        QFETCH(std::optional<DeployOutcome>, finished);
        // The same row serves as the single list entry and as the single-deployment answer, so all
        // three readings are judged on one status.
        m_server->respondJson("GET", "/v6/deployments", listBody({row("dpl_1", state, readyState)}));
        m_server->respondJson("GET", "/v13/deployments/dpl_1", QJsonDocument(row("dpl_1", state, readyState)).toJson());
        const VercelAPI vercel = client();

        const auto activeList = finish(vercel.activeDeployments({}));
        VERIFY_DONE(activeList);
        // The active list keeps only queued or building rows, so a finished or unknown status
        // yields an empty list.
        QCOMPARE(activeList->value->size(), active ? 1 : 0);
        if (active)
            QCOMPARE(activeList->value->first().phase, *active);

        const auto recent = finish(vercel.recentDeployments({}));
        VERIFY_DONE(recent);
        // The recent list keeps only finished rows, each with its outcome wrapped in
        // DeployPhase::finished.
        QCOMPARE(recent->value->size(), finished ? 1 : 0);
        if (finished)
            QCOMPARE(recent->value->first().phase, DeployPhase::finished(*finished));

        const auto outcome = finish(vercel.outcome(produced(DeployPlatform::vercel, "dpl_1"), {}));
        VERIFY_DONE(outcome);
        // outcome gives an empty optional for a running or unreadable status rather than failing.
        QCOMPARE(*outcome->value, finished);
    }

    // Checks how rows map to Deployment and in what order: four rows go in, the READY row dpl_x is
    // dropped from the active list, and the other three come back in the order sent.
    void rowsBecomeDeploymentsInAnswerOrder()
    {
        QJsonObject first = row("dpl_a", "BUILDING");
        first.insert("inspectorUrl", "https://vercel.com/acme/shop/A1");
        // meta keys of either provider are read: the commit comes from gitlabCommitSha, while the
        // message comes from githubCommitMessage and is kept whole, blank line included.
        first.insert("meta", QJsonObject{{"gitlabCommitSha", "9f8e7d6c5b4a"},
                                         {"githubCommitMessage", "Fix checkout\n\nDetails"},
                                         {"githubCommitRef", "main"}});
        QJsonObject second = row("dpl_b", "QUEUED");
        second.insert("name", "blog");
        second.insert("created", 1000000.5);
        QJsonObject third = row("dpl_c", "BUILDING");
        third.remove("created");
        third.insert("inspectorUrl", "javascript:alert(1)");
        third.insert("meta", QJsonObject{{"githubCommitSha", ""}});
        m_server->respondJson("GET", "/v6/deployments", listBody({first, row("dpl_x", "READY"), second, third}));

        const VercelAPI vercel = client(QStringLiteral("team_1"));
        const auto outcome = finish(vercel.activeDeployments({}));
        VERIFY_DONE(outcome);
        const QList<Deployment> &list = *outcome->value;
        QCOMPARE(list.size(), 3);

        // The expected first deployment takes uid, name and the phase from state, commit and
        // message from meta, the created milliseconds as a UTC time and inspectorUrl as its link;
        // the last member is empty for this row.
        const Deployment expected{DeployPlatform::vercel,
                                  "dpl_a",
                                  "shop",
                                  DeployPhase::building(),
                                  QStringLiteral("9f8e7d6c5b4a"),
                                  QStringLiteral("Fix checkout\n\nDetails"),
                                  utc(2024, 5, 1, 10, 0, 0),
                                  QUrl("https://vercel.com/acme/shop/A1"),
                                  std::nullopt};
        QCOMPARE(list[0], expected);
        QCOMPARE(list[1].appName, QStringLiteral("blog"));
        // 1000000.5 ms is 1000 s, which is 16 minutes 40 seconds after the epoch; the half
        // millisecond is dropped.
        QCOMPARE(list[1].createdAt, utc(1970, 1, 1, 0, 16, 40));
        // Without meta there is neither a commit nor a message.
        QVERIFY(!list[1].commit);
        QVERIFY(!list[1].commitMessage);
        // An empty text is still present; a link that is not http(s) is never kept.
        QCOMPARE(list[2].commit, std::optional<QString>(QString()));
        // A row without created is still listed, only without a time.
        QVERIFY(!list[2].createdAt);
        QVERIFY(!list[2].url);
    }

    // A time no deployment can have is no time: one no date holds (JavaScript's dates end
    // 100,000,000 days from 1970), and 1970 itself or before (a -1 would show a build
    // running since 1969). The row is still listed.
    void aTimeNoDeploymentCanHaveIsNoTime_data()
    {
        QTest::addColumn<double>("created");
        QTest::addColumn<bool>("hasTime");
        // 8.64e15 is 100,000,000 days of 86,400,000 ms each, the very last valid millisecond, so
        // it is kept.
        QTest::newRow("the last date") << 8.64e15 << true;
        // The lower bound is exclusive: 1 ms is kept, while 0 below is refused.
        QTest::newRow("the first millisecond after 1970") << 1.0 << true;
        QTest::newRow("a time this decade") << 1.7145576e12 << true;
        QTest::newRow("1970 itself") << 0.0 << false;
        QTest::newRow("a millisecond before 1970") << -1.0 << false;
        QTest::newRow("the first date") << -8.64e15 << false;
        // The next double above 8.64e15, one step past the last date.
        QTest::newRow("past the last date") << 8.640000000000001e15 << false;
        // These lie far outside qint64's range of about ±9.22e18 ms, in both directions, and still
        // list the row without a time.
        QTest::newRow("beyond any 64-bit number") << 1.7e103 << false;
        QTest::newRow("far before 1970") << -1.7e103 << false;
    }
    void aTimeNoDeploymentCanHaveIsNoTime()
    {
        QFETCH(double, created);
        QFETCH(bool, hasTime);
        QJsonObject far = row("dpl_far", "BUILDING");
        far.insert("created", created);
        m_server->respondJson("GET", "/v6/deployments", listBody({far}));
        const auto outcome = finish(client().activeDeployments({}));
        VERIFY_DONE(outcome);
        QCOMPARE(outcome->value->size(), 1);
        const Deployment &deployment = outcome->value->first();
        QCOMPARE(deployment.platformID, QStringLiteral("dpl_far"));
        QCOMPARE(deployment.createdAt.has_value(), hasTime);
        if (hasTime)
            QCOMPARE(deployment.createdAt->toMSecsSinceEpoch(), qint64(created));
    }

    // The single-deployment answer carries the id under "id", not "uid".
    void outcomeReadsTheSingleAnswersId()
    {
        QJsonObject single = row("dpl_1", "ERROR");
        // With uid removed, the test passes only if outcome reads id.
        single.remove("uid");
        single.insert("id", "dpl_1");
        m_server->respondJson("GET", "/v13/deployments/dpl_1", QJsonDocument(single).toJson());
        const VercelAPI vercel = client();
        const auto outcome = finish(vercel.outcome(produced(DeployPlatform::vercel, "dpl_1"), {}));
        VERIFY_DONE(outcome);
        QCOMPARE(*outcome->value, std::optional(DeployOutcome::failed));
    }

    // Each body breaks one rule. A single bad row, even one after a good row, makes the whole list
    // fail instead of being skipped.
    void strictRows_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("no deployments") << QByteArray(R"({"pagination":{}})");
        QTest::newRow("row without name") << QByteArray(R"({"deployments":[{"uid":"a","state":"BUILDING"}]})");
        QTest::newRow("row without uid") << QByteArray(R"({"deployments":[{"name":"a","state":"BUILDING"}]})");
        QTest::newRow("created as text") << QByteArray(
            R"({"deployments":[{"uid":"a","name":"a","state":"BUILDING","created":"1"}]})");
        QTest::newRow("meta sha as number") << QByteArray(
            R"({"deployments":[{"uid":"a","name":"a","state":"BUILDING","meta":{"githubCommitSha":7}}]})");
        QTest::newRow("second row bad") << QByteArray(
            R"({"deployments":[{"uid":"a","name":"a","state":"BUILDING"},{"uid":"b"}]})");
    }
    void strictRows()
    {
        QFETCH(QByteArray, body);
        m_server->respondJson("GET", "/v6/deployments", body);
        const VercelAPI vercel = client();
        // Unreadable answers raise invalidResponse with status 0 and a fixed sentence naming the
        // platform.
        verifyError(
            finish(vercel.activeDeployments({})), DeployPlatform::vercel,
            ExpectedError{DeployAPIError::Kind::invalidResponse, 0, "Vercel sent a response Varnelo couldn't read."});
    }

    // The shared error rows fill the answer and expected columns; the body passed here is one that
    // strictRows shows the list parser refuses.
    void errors_data() { addErrorRows(QStringLiteral("Vercel"), R"({"deployments":[{"uid":"a"}]})"); }
    void errors()
    {
        QFETCH(LocalHttpServer::Response, answer);
        QFETCH(ExpectedError, expected);
        // The same answer is registered on both paths, so all three operations must turn it into
        // the same error.
        m_server->respond("GET", "/v6/deployments", answer);
        m_server->respond("GET", "/v13/deployments/dpl_1", answer);
        const VercelAPI vercel = client();
        verifyError(finish(vercel.activeDeployments({})), DeployPlatform::vercel, expected);
        verifyError(finish(vercel.recentDeployments({})), DeployPlatform::vercel, expected);
        verifyError(finish(vercel.outcome(produced(DeployPlatform::vercel, "dpl_1"), {})), DeployPlatform::vercel,
                    expected);
    }
};

VARNELO_TEST_MAIN(TestVercelApi)
#include "tst_vercelapi.moc"
