/*
 * Tests DeployHTTP, the request layer the platform clients share, against two LocalHttpServers on
 * different ports. Requests go through the DeploySession network, whose idle, total and
 * answer-size limits bound every call. Each test runs a coroutine built by sendVia, getVia or
 * postVia through run or startTask, then inspects the outcome's value or error. Static checks
 * cover retryAfterSeconds, errorMessage and DeployRedirectPolicy::allows. The session limits and
 * the shared network outlive a test, so init restores the limits and the tests that swap the
 * network put it back.
 */
#include "deploys/DeployHTTP.h"
#include "deploys/DeployJson.h"
#include "support/LocalHttpServer.h"
#include "support/TaskOutcome.h"
#include "support/TestMain.h"

#include <QFile>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>

namespace {

// A record with one required text, as a client's wire record would be.
struct Named {
    QString name;
    // Fails through DeployJson when the value is not an object or name is not a string;
    // undecodableBodiesAreInvalidResponses shows DeployHTTP reports such failures as
    // invalidResponse.
    static Named fromJson(const QJsonValue &value)
    {
        const QJsonObject object = DeployJson::object(value);
        return Named{DeployJson::string(object, QStringLiteral("name"))};
    }
};

// The largest a TCP socket buffer of this machine may grow to: the last of the three
// numbers in the kernel's setting, or `fallback` where it cannot be read.
qint64 socketBufferMost(const QString &setting, qint64 fallback)
{
    QFile file(setting);
    if (!file.open(QIODevice::ReadOnly))
        return fallback;
    // simplified turns the tab-separated line into single spaces, so a readable setting splits
    // into exactly three fields.
    const QList<QByteArray> numbers = file.readAll().simplified().split(' ');
    bool ok = false;
    const qint64 most = numbers.size() == 3 ? numbers.last().toLongLong(&ok) : 0;
    // A missing file, a different field count, a non-number, or a value of zero or less all give
    // the fallback.
    return ok && most > 0 ? most : fallback;
}

// What the server's socket may take beyond what the client read: the client's socket
// receive buffer, which the kernel grows on a fast loopback up to its limit (32 MiB on
// some machines), the server's send buffer, Qt's read-ahead and what the server holds
// unwritten. A client that reads without bound takes 50 MiB to several hundred before it
// stops, or runs into its idle limit.
qint64 floodSlack()
{
    // Where neither file can be read, the slack is 6 + 4 + 2 = 12 MiB.
    return socketBufferMost(QStringLiteral("/proc/sys/net/ipv4/tcp_rmem"), 6 * 1024 * 1024) +
           socketBufferMost(QStringLiteral("/proc/sys/net/ipv4/tcp_wmem"), 4 * 1024 * 1024) + 2 * 1024 * 1024;
}

// A network like the session's own that notes the most an answer held unread when it
// told of new data: what Qt had buffered for it at once.
class WatchedNetwork : public QNetworkAccessManager
{
public:
    // The largest bytesAvailable seen at any readyRead of any reply this network made.
    qint64 mostHeldUnread = 0;

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request, QIODevice *data) override
    {
        // When this network is set as shared, every request of the session passes here, so each
        // reply is watched.
        QNetworkReply *reply = QNetworkAccessManager::createRequest(operation, request, data);
        // Connected before the client's own reading, so it sees what had piled up.
        connect(reply, &QNetworkReply::readyRead, this,
                [this, reply] { mostHeldUnread = std::max(mostHeldUnread, reply->bytesAvailable()); });
        return reply;
    }
};

// Starts the task and spins the event loop until it finishes or 60 s pass, then returns the
// outcome either way.
template <typename T> std::shared_ptr<TaskOutcome<T>> run(QCoro::Task<T> task)
{
    auto outcome = startTask(std::move(task));
    // A run that hangs ends with an unfinished outcome, which the checks then fail on. An
    // endless answer read up to the limit takes many turns of the server's timer, which a
    // busy machine spaces out: slow is not hung, so the bound is generous.
    QTest::qWaitFor([&] { return outcome->finished; }, 60000);
    return outcome;
}

// The parameters are taken by value so the coroutine frame owns its DeployHTTP and URL while
// suspended; with startTask, the calling statement ends before the request does.
QCoro::Task<QByteArray> sendVia(DeployHTTP http, QUrl url)
{
    auto task = http.send(std::move(url));
    co_return co_await task;
}

QCoro::Task<Named> getVia(DeployHTTP http, QUrl url)
{
    auto task = http.get<Named>(std::move(url));
    co_return co_await task;
}

QCoro::Task<Named> postVia(DeployHTTP http, QUrl url, QJsonDocument body)
{
    auto task = http.post<Named>(std::move(url), std::move(body));
    co_return co_await task;
}

} // namespace

class TestDeployHttp : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LocalHttpServer> m_server;
    // A second server on another port, standing for a host that must never receive the token.
    std::unique_ptr<LocalHttpServer> m_other;

    QUrl url(const QString &path) const { return QUrl(m_server->url(path)); }
    // Extra headers replace defaults of the same name; the token holds a space to show it is sent
    // as given.
    DeployHTTP http(QList<DeployHTTP::Header> extra = {}) const
    {
        return DeployHTTP(DeployPlatform::netlify, QStringLiteral("tok en"), extra);
    }

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<LocalHttpServer>();
        m_other = std::make_unique<LocalHttpServer>();
        QVERIFY(m_server->isListening());
        QVERIFY(m_other->isListening());
        // Limits are set for each test because some tests shorten them and the setting outlives
        // the test.
        DeploySession::setIdleLimit(std::chrono::seconds(10));
        DeploySession::setTotalLimit(std::chrono::seconds(30));
    }
    void cleanup()
    {
        m_server.reset();
        m_other.reset();
    }

    void headersAreBearerAndJson()
    {
        const QList<DeployHTTP::Header> plain{{"Authorization", "Bearer tok en"}, {"Accept", "application/json"}};
        // The defaults are the bearer token and a JSON Accept, in that order.
        QCOMPARE(http().headers(), plain);
        const QList<DeployHTTP::Header> replaced{{"Authorization", "Bearer tok en"},
                                                 {"Accept", "application/vnd.heroku+json; version=3"}};
        // An extra Accept takes the default's place rather than adding a second header.
        QCOMPARE(http({{"Accept", "application/vnd.heroku+json; version=3"}}).headers(), replaced);
    }

    void requestCarriesHeadersAndNoCookies()
    {
        // The answer sets a cookie; the second request shows it was neither stored nor sent back.
        m_server->respond("GET", "/sites", 200, R"({"name":"a"})", {{"Set-Cookie", "session=1; Path=/"}});
        QCOMPARE(run(getVia(http(), url("/sites")))->value->name, QStringLiteral("a"));
        QCOMPARE(run(getVia(http(), url("/sites")))->value->name, QStringLiteral("a"));
        const auto &request = m_server->lastRequest();
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok en"));
        QCOMPARE(request.header("Accept"), QByteArray("application/json"));
        QVERIFY(request.header("Cookie").isEmpty());
    }

    void postSendsCompactJson()
    {
        m_server->respondJson("POST", "/graphql", R"({"name":"b"})");
        const auto outcome = run(postVia(http(), url("/graphql"), QJsonDocument(QJsonObject{{"query", "q"}})));
        QCOMPARE(outcome->value->name, QStringLiteral("b"));
        // The body is sent compact, without whitespace, and labelled as JSON.
        QCOMPARE(m_server->lastRequest().body, QByteArray(R"({"query":"q"})"));
        QCOMPARE(m_server->lastRequest().header("Content-Type"), QByteArray("application/json"));
    }

    void statuses_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kind"); // -1: body returned
        QTest::addColumn<std::optional<QString>>("message");
        const auto none = std::optional<QString>();
        // For 2xx the body comes back as sent, even empty or not JSON. Redirects that are not
        // followed surface as http errors, and 401 and 403 both mean unauthorized.
        QTest::newRow("200") << 200 << QByteArray("{}") << -1 << none;
        QTest::newRow("204") << 204 << QByteArray() << -1 << none;
        QTest::newRow("299") << 299 << QByteArray("x") << -1 << none;
        QTest::newRow("300") << 300 << QByteArray() << int(DeployAPIError::Kind::http) << none;
        QTest::newRow("304") << 304 << QByteArray() << int(DeployAPIError::Kind::http) << none;
        QTest::newRow("401") << 401 << QByteArray(R"({"message":"bad"})") << int(DeployAPIError::Kind::unauthorized)
                             << none;
        QTest::newRow("403") << 403 << QByteArray() << int(DeployAPIError::Kind::unauthorized) << none;
        // A server message is taken only from a JSON body; plain text gives none.
        QTest::newRow("404 message") << 404 << QByteArray(R"({"message":"Not Found"})")
                                     << int(DeployAPIError::Kind::http) << std::optional<QString>("Not Found");
        QTest::newRow("500 text") << 500 << QByteArray("oops") << int(DeployAPIError::Kind::http) << none;
    }
    void statuses()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, kind);
        QFETCH(std::optional<QString>, message);
        m_server->respond("GET", "/x", status, body);
        const auto outcome = run(sendVia(http(), url("/x")));
        if (kind < 0) {
            QVERIFY2(outcome->value, outcome->errorText());
            QCOMPARE(*outcome->value, body);
            return;
        }
        const auto error = outcome->errorAs<DeployAPIError>();
        QVERIFY2(error, outcome->errorText());
        QCOMPARE(int(error->kind()), kind);
        QCOMPARE(error->platform(), DeployPlatform::netlify);
        if (error->kind() == DeployAPIError::Kind::http) {
            QCOMPARE(error->status(), status);
            QCOMPARE(error->serverMessage(), message);
        }
    }

    void rateLimitCarriesRetryAfter()
    {
        // Retry-After in seconds is carried on the error; without the header the delay is empty.
        m_server->respond("GET", "/x", 429, {}, {{"Retry-After", "30"}});
        const auto limited = run(sendVia(http(), url("/x")))->errorAs<DeployAPIError>();
        QVERIFY(limited);
        QCOMPARE(*limited, DeployAPIError::rateLimited(DeployPlatform::netlify, 30.0));
        m_server->respond("GET", "/x", 429, {});
        QCOMPARE(*run(sendVia(http(), url("/x")))->errorAs<DeployAPIError>(),
                 DeployAPIError::rateLimited(DeployPlatform::netlify, std::nullopt));
    }

    void undecodableBodiesAreInvalidResponses_data()
    {
        QTest::addColumn<QByteArray>("body");
        // Every body the record cannot be read from, including an empty 200 and a top-level array,
        // gives the same invalidResponse.
        QTest::newRow("empty 200") << QByteArray();
        QTest::newRow("missing key") << QByteArray(R"({"title":"a"})");
        QTest::newRow("wrong type") << QByteArray(R"({"name":3})");
        QTest::newRow("not json") << QByteArray("<html>");
        QTest::newRow("array") << QByteArray(R"([{"name":"a"}])");
    }
    void undecodableBodiesAreInvalidResponses()
    {
        QFETCH(QByteArray, body);
        m_server->respond("GET", "/x", 200, body);
        const auto outcome = run(getVia(DeployHTTP(DeployPlatform::heroku, "t"), url("/x")));
        const auto error = outcome->errorAs<DeployAPIError>();
        QVERIFY2(error, outcome->errorText());
        QCOMPARE(*error, DeployAPIError::invalidResponse(DeployPlatform::heroku));
    }

    void answersAreReadOnlyUpToTheLimit_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("endless");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("flood");
        QTest::addColumn<bool>("chunked");
        // Finite answers test the exact bound: answerLimit bytes pass, and one more fails whatever
        // the status.
        QTest::newRow("200 at the limit") << 200 << false << DeploySession::answerLimit << false << false;
        QTest::newRow("200 one byte over") << 200 << false << DeploySession::answerLimit + 1 << false << false;
        QTest::newRow("500 one byte over") << 500 << false << DeploySession::answerLimit + 1 << false << false;
        // Endless answers never finish, so only the limit can end them; the 302 points at a good
        // /next that must not be fetched.
        QTest::newRow("200 without end") << 200 << true << qint64(0) << false << true;
        QTest::newRow("404 without end") << 404 << true << qint64(0) << false << true;
        QTest::newRow("redirect without end") << 302 << true << qint64(0) << false << true;
        // Written as fast as the socket takes it, from a thread of the server's own.
        QTest::newRow("200 flood, chunked") << 200 << true << qint64(0) << true << true;
        QTest::newRow("200 flood, unchunked") << 200 << true << qint64(0) << true << false;
        QTest::newRow("500 flood, chunked") << 500 << true << qint64(0) << true << true;
        QTest::newRow("500 flood, unchunked") << 500 << true << qint64(0) << true << false;
    }
    void answersAreReadOnlyUpToTheLimit()
    {
        QFETCH(int, status);
        QFETCH(bool, endless);
        QFETCH(qint64, size);
        QFETCH(bool, flood);
        QFETCH(bool, chunked);
        LocalHttpServer::Response response;
        response.status = status;
        response.endless = endless;
        response.flood = flood;
        response.chunked = chunked;
        // Only finite answers get a body, made of spaces to the row's size.
        if (!endless)
            response.body = QByteArray(size, ' ');
        if (status == 302)
            response.location = m_server->url(QStringLiteral("/next")).toUtf8();
        m_server->respond("GET", "/x", response);
        m_server->respond("GET", "/next", 200, "{}");
        WatchedNetwork network;
        // Qt is told not to follow redirects itself, so whether /next is fetched rests on
        // DeployHTTP alone.
        network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        DeploySession::setShared(&network);
        // The guard is declared after network, so it runs first and clears the shared pointer
        // before network is destroyed at the end of the test.
        const auto restore = qScopeGuard([] { DeploySession::setShared(nullptr); });
        const auto outcome = run(sendVia(http(), url("/x")));
        // However fast the answer came, Qt held little of it unread at any time.
        QVERIFY2(network.mostHeldUnread <= 1024 * 1024, QByteArray::number(network.mostHeldUnread).constData());
        // Only a finite answer within the limit succeeds; for the oversized 500, the size error
        // wins over the status.
        if (!endless && size <= DeploySession::answerLimit) {
            QVERIFY2(outcome->value, outcome->errorText());
            QCOMPARE(outcome->value->size(), size);
            return;
        }
        const auto error = outcome->errorAs<DeployAPIError>();
        QVERIFY2(error, outcome->errorText());
        QCOMPARE(*error, DeployAPIError::answerTooLarge(DeployPlatform::netlify));
        QCOMPARE(error->message(),
                 QStringLiteral("Netlify sent a response larger than 10 MB, so Varnelo stopped reading it."));
        // Once the client has let go, the server's count is final: what its socket took
        // is what the client read plus what the two ends' socket buffers can hold.
        QTRY_COMPARE(m_server->runningFloods(), 0);
        QVERIFY2(m_server->streamedBytes() < DeploySession::answerLimit + floodSlack(),
                 QByteArray::number(m_server->streamedBytes()).constData());
        // Only one request was made: nothing was retried and no redirect was followed.
        QCOMPARE(m_server->requestCount(), 1);
    }

    // Spaces and tabs are trimmed and fractions are kept, but a trailing newline, a negative, nan,
    // empty text or a word is refused. An HTTP date counts seconds from now, and a date already
    // passed gives 0.
    void retryAfterSeconds_data()
    {
        QTest::addColumn<std::optional<QString>>("header");
        QTest::addColumn<std::optional<double>>("seconds");
        const auto none = std::optional<double>();
        QTest::newRow("30") << std::optional<QString>("30") << std::optional<double>(30);
        QTest::newRow("padded 15") << std::optional<QString>(" 15 ") << std::optional<double>(15);
        QTest::newRow("tab 2.5") << std::optional<QString>("\t2.5") << std::optional<double>(2.5);
        QTest::newRow("minus 1") << std::optional<QString>("-1") << none;
        QTest::newRow("word") << std::optional<QString>("soon") << none;
        QTest::newRow("empty") << std::optional<QString>("") << none;
        QTest::newRow("nan") << std::optional<QString>("nan") << none;
        QTest::newRow("newline not trimmed") << std::optional<QString>("15\n") << none;
        QTest::newRow("absent") << std::optional<QString>() << none;
        QTest::newRow("date in 90 s") << std::optional<QString>("Mon, 02 Mar 2026 09:01:30 GMT")
                                      << std::optional<double>(90);
        QTest::newRow("date passed") << std::optional<QString>("Mon, 02 Mar 2026 08:00:00 GMT")
                                     << std::optional<double>(0);
    }
    void retryAfterSeconds()
    {
        QFETCH(std::optional<QString>, header);
        QFETCH(std::optional<double>, seconds);
        // A fixed now makes the date rows exact: a date 90 s after it gives 90.
        const QDateTime now(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
        QCOMPARE(DeployHTTP::retryAfterSeconds(header, now), seconds);
    }

    void errorMessage_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<std::optional<QString>>("message");
        const auto none = std::optional<QString>();
        // The message is looked for in errors[0].message, then message, then error, taking the
        // first that is a non-blank string, trimmed. Objects and arrays give none, and 300
        // characters are cut to 200.
        QTest::newRow("errors[0] trimmed")
            << QByteArray(R"({"errors":[{"message":"  denied\n"}]})") << std::optional<QString>("denied");
        QTest::newRow("errors[0] without message")
            << QByteArray(R"({"errors":[{},{"message":"second"}],"message":"top"})") << std::optional<QString>("top");
        QTest::newRow("empty message falls to error")
            << QByteArray(R"({"message":"  ","error":"nope"})") << std::optional<QString>("nope");
        QTest::newRow("number skipped") << QByteArray(R"({"message":5,"error":"e"})") << std::optional<QString>("e");
        QTest::newRow("error object") << QByteArray(R"({"error":{"message":"x"}})") << none;
        QTest::newRow("array") << QByteArray(R"([{"message":"x"}])") << none;
        QTest::newRow("not json") << QByteArray("Bad Gateway") << none;
        QTest::newRow("long") << (QByteArray(R"({"message":")") + QByteArray(300, 'a') + "\"}")
                              << std::optional<QString>(QString(200, QLatin1Char('a')));
    }
    void errorMessage()
    {
        QFETCH(QByteArray, body);
        QFETCH(std::optional<QString>, message);
        QCOMPARE(DeployHTTP::errorMessage(body), message);
    }

    void redirectPolicy_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("allowed");
        // A redirect may be followed only to the same scheme and host, compared without case, or
        // as an upgrade from http to https. An explicit :443 counts as another origin, and an
        // empty first URL allows nothing.
        QTest::newRow("same host in capitals") << "https://api.example.com/a"
                                               << "https://API.EXAMPLE.com/b" << true;
        QTest::newRow("http to https") << "http://api.example.com/a"
                                       << "https://api.example.com/b" << true;
        QTest::newRow("https to http") << "https://api.example.com/a"
                                       << "http://api.example.com/b" << false;
        QTest::newRow("other host") << "https://api.example.com/a"
                                    << "https://evil.example.net/b" << false;
        QTest::newRow("explicit 443") << "https://api.example.com/a"
                                      << "https://api.example.com:443/b" << false;
        QTest::newRow("ftp") << "https://api.example.com/a"
                             << "ftp://api.example.com/b" << false;
    }
    void redirectPolicy()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, allowed);
        QCOMPARE(DeployRedirectPolicy::allows(QUrl(from), QUrl(to)), allowed);
        QVERIFY(!DeployRedirectPolicy::allows(std::nullopt, QUrl(to)));
    }

    void redirectOnSameServerIsFollowed()
    {
        // A redirect within the server is followed, with the token still sent.
        m_server->redirect("GET", "/old", "/new");
        m_server->respondJson("GET", "/new", R"({"name":"moved"})");
        const auto outcome = run(getVia(http(), url("/old")));
        QVERIFY2(outcome->value, outcome->errorText());
        QCOMPARE(outcome->value->name, QStringLiteral("moved"));
        QCOMPARE(m_server->lastRequest().header("Authorization"), QByteArray("Bearer tok en"));
    }

    void redirectToAnotherServerSurfacesAsItsStatus()
    {
        // Another port on the same address is another server: it must not see the token.
        m_server->redirect("GET", "/old", m_other->url("/steal"), 307);
        m_other->respondJson("GET", "/steal", R"({"name":"x"})");
        const auto outcome = run(sendVia(http(), url("/old")));
        const auto error = outcome->errorAs<DeployAPIError>();
        QVERIFY2(error, outcome->errorText());
        // The 307 comes back as an http error, and the other server sees no request.
        QCOMPARE(error->kind(), DeployAPIError::Kind::http);
        QCOMPARE(error->status(), 307);
        QCOMPARE(m_other->requestCount(), 0);
    }

    void everyHopIsJudgedAgainstTheFirstRequest()
    {
        // The second hop goes to the other server from a same-server hop.
        m_server->redirect("GET", "/a", "/b");
        // Every hop is compared with the first URL, not the previous hop; the refused hop's 302
        // surfaces after two requests to the first server.
        m_server->redirect("GET", "/b", m_other->url("/c"));
        const auto error = run(sendVia(http(), url("/a")))->errorAs<DeployAPIError>();
        QVERIFY(error);
        QCOMPARE(error->status(), 302);
        QCOMPARE(m_server->requestCount(), 2);
        QCOMPARE(m_other->requestCount(), 0);
    }

    void slowAnswersEndAtTheTotalLimit_data()
    {
        QTest::addColumn<bool>("hops");
        QTest::newRow("a trickle") << false;
        QTest::newRow("slow redirects") << true;
    }
    // Each byte, or each hop, comes well within the idle limit; the request as a whole
    // still ends at the total limit.
    void slowAnswersEndAtTheTotalLimit()
    {
        QFETCH(bool, hops);
        // 300 ms in total, against the 10 s idle limit set in init.
        DeploySession::setTotalLimit(std::chrono::milliseconds(300));
        LocalHttpServer::Response first;
        // Two hops of 200 ms each, 400 ms together, pass the total limit while each stays far
        // below the idle limit.
        if (hops) {
            first.status = 302;
            first.location = "/b";
            first.delay = std::chrono::milliseconds(200);
            LocalHttpServer::Response second;
            second.body = "{}";
            second.delay = std::chrono::milliseconds(200);
            m_server->respond("GET", "/b", second);
        } else {
            // One byte every 20 ms without end, so data keeps arriving but the answer never
            // finishes.
            first.endless = true;
            first.body = "x";
            first.pieceInterval = std::chrono::milliseconds(20);
        }
        m_server->respond("GET", "/slow", first);
        const auto outcome = run(sendVia(http(), url("/slow")));
        const auto error = outcome->errorAs<DeployTransportError>();
        QVERIFY2(error, outcome->errorText());
        // Running past either limit reads as a transport time-out, not an API error.
        QCOMPARE(error->code(), QNetworkReply::TimeoutError);
        QCOMPARE(error->message(), QStringLiteral("Couldn't reach Netlify: the request timed out."));
    }

    void silenceBeyondTheIdleLimitFailsWithATimeOut()
    {
        // The server waits 3 s before answering, far past the 200 ms idle limit.
        DeploySession::setIdleLimit(std::chrono::milliseconds(200));
        LocalHttpServer::Response slow;
        slow.body = "{}";
        slow.delay = std::chrono::seconds(3);
        m_server->respond("GET", "/slow", slow);
        const auto outcome = run(sendVia(http(), url("/slow")));
        const auto error = outcome->errorAs<DeployTransportError>();
        QVERIFY2(error, outcome->errorText());
        QCOMPARE(error->code(), QNetworkReply::TimeoutError);
        QCOMPARE(error->message(), QStringLiteral("Couldn't reach Netlify: the request timed out."));
    }

    void refusedConnectionIsATransportError()
    {
        const QUrl gone = url("/x");
        // Destroying the server closes its port, so the connection is refused.
        m_server.reset();
        const auto outcome = run(sendVia(http(), gone));
        const auto error = outcome->errorAs<DeployTransportError>();
        QVERIFY2(error, outcome->errorText());
        QCOMPARE(error->code(), QNetworkReply::ConnectionRefusedError);
        QCOMPARE(error->platform(), DeployPlatform::netlify);
        QCOMPARE(error->message(), QStringLiteral("Couldn't reach Netlify: the server refused the connection."));
    }

    // Every failure without an answer is a finished sentence naming the platform, also
    // where the network layer's own words are all there is.
    void transportFailuresAreFinishedSentences_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("systemText");
        QTest::addColumn<QString>("message");
        // Host-not-found has a sentence of its own. Other codes take the network layer's text with
        // a full stop added, or a generic phrase when there is no text.
        QTest::newRow("unknown host") << int(QNetworkReply::HostNotFoundError)
                                      << QStringLiteral("Host api.vercel.com not found")
                                      << QStringLiteral("Couldn't reach Vercel: its server's address wasn't found. "
                                                        "Check your internet connection.");
        QTest::newRow("other, own words")
            << int(QNetworkReply::ProxyConnectionRefusedError) << QStringLiteral("Proxy refused the connection")
            << QStringLiteral("Couldn't reach Vercel: Proxy refused the connection.");
        QTest::newRow("other, no words") << int(QNetworkReply::UnknownNetworkError) << QString()
                                         << QStringLiteral("Couldn't reach Vercel: the request failed.");
    }
    void transportFailuresAreFinishedSentences()
    {
        QFETCH(int, code);
        QFETCH(QString, systemText);
        QFETCH(QString, message);
        const DeployTransportError error(DeployPlatform::vercel, QNetworkReply::NetworkError(code), systemText);
        QCOMPARE(error.message(), message);
    }

    void cancellingStopsTheRequest()
    {
        LocalHttpServer::Response slow;
        slow.delay = std::chrono::seconds(5);
        m_server->respond("GET", "/slow", slow);
        CancellationSource source;
        const auto outcome =
            startTask(sendVia(DeployHTTP(DeployPlatform::vercel, "t", {}, source.token()), url("/slow")));
        // Cancel only once the server holds the request, so that a request in flight is what gets
        // stopped.
        QTRY_COMPARE(m_server->requestCount(), 1);
        source.cancel();
        // The server would wait 5 s, so ending within 3 s shows cancellation cut the request
        // short, and the error is CancelledError.
        QTRY_VERIFY_WITH_TIMEOUT(outcome->finished, 3000);
        QVERIFY2(outcome->errorAs<CancelledError>(), outcome->errorText());
    }

    void theSessionGoingEndsItsRequests()
    {
        LocalHttpServer::Response slow;
        slow.delay = std::chrono::seconds(8);
        m_server->respond("GET", "/slow", slow);
        // Created bare so it can be deleted while the request waits.
        auto *session = new QNetworkAccessManager;
        DeploySession::setShared(session);
        const auto outcome = startTask(sendVia(http(), url("/slow")));
        QTRY_COMPARE(m_server->requestCount(), 1);

        // Its replies go with it, without a word of their own.
        delete session;
        // The reply dies with its network; the outcome still finishes, as CancelledError rather
        // than a transport error.
        QTRY_VERIFY_WITH_TIMEOUT(outcome->finished, 3000);
        QVERIFY2(outcome->errorAs<CancelledError>(), outcome->errorText());
    }
};

VARNELO_TEST_MAIN(TestDeployHttp)
#include "tst_deployhttp.moc"
