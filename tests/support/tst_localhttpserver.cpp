/*
 * Tests LocalHttpServer, the loopback HTTP server that tests script answers on. init() gives each
 * test a fresh server and a fresh QNetworkAccessManager, so no scripted answers, recorded requests
 * or pooled connections carry over. Answers are set with respond() or redirect(). Requests go out
 * through send(), and finish() waits on them. The checks then read the reply, the server's request
 * log and its requestReceived signal.
 */
#include "support/LocalHttpServer.h"
#include "support/TestMain.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>

#include <memory>

using namespace std::chrono_literals;

class TestLocalHttpServer : public QObject
{
    Q_OBJECT

    std::unique_ptr<LocalHttpServer> m_server;
    // The test of abandoned answers replaces this manager in the middle of the test to drop its
    // pooled connection.
    std::unique_ptr<QNetworkAccessManager> m_network;

    // Builds the request against the server's URL for `target` and sends it with `method` as
    // given, which lets tests use PATCH or DELETE. The caller owns the reply.
    std::unique_ptr<QNetworkReply> send(const QByteArray &method, const QString &target, const QByteArray &body = {},
                                        const QList<LocalHttpServer::Header> &headers = {})
    {
        QNetworkRequest request{QUrl(m_server->url(target))};
        // Redirects are followed unless they go from HTTPS to HTTP. redirectSendsLocation needs
        // this to end on the target page.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        for (const auto &[name, value] : headers)
            request.setRawHeader(name, value);
        return std::unique_ptr<QNetworkReply>(m_network->sendCustomRequest(request, method, body));
    }

    // Checks isFinished() first, because a spy made after the reply has already finished would
    // only wait out the 10s.
    static bool finish(QNetworkReply *reply)
    {
        if (reply->isFinished())
            return true;
        QSignalSpy finished(reply, &QNetworkReply::finished);
        return finished.wait(10000);
    }

    // Reads 0 when the reply carries no HTTP status, for example after a failed connection.
    static int status(QNetworkReply *reply)
    {
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<LocalHttpServer>();
        m_network = std::make_unique<QNetworkAccessManager>();
        QVERIFY(m_server->isListening());
    }

    void cleanup()
    {
        m_network.reset();
        m_server.reset();
    }

    void urlNamesTheLoopbackAddressAndPort()
    {
        // The target is appended as given, query included.
        QCOMPARE(m_server->url(QStringLiteral("/a/b?c=1")),
                 QStringLiteral("http://127.0.0.1:%1/a/b?c=1").arg(m_server->port()));
    }

    void scriptedAnswerIsSentAsGiven()
    {
        LocalHttpServer::Response response;
        response.status = 201;
        response.headers = {{"Content-Type", "application/json"}, {"X-Request-Id", "abc-123"}};
        response.body = R"({"ok":true})";
        // The full Response form can set any status and headers. The short form used at the
        // scripted-answer test below takes only a status and a body.
        m_server->respond("POST", QStringLiteral("/v1/items"), response);

        const auto reply = send("POST", QStringLiteral("/v1/items"), "{}");
        QVERIFY(finish(reply.get()));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(status(reply.get()), 201);
        QCOMPARE(reply->rawHeader("X-Request-Id"), QByteArray("abc-123"));
        QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toString(), QStringLiteral("application/json"));
        QCOMPARE(reply->readAll(), QByteArray(R"({"ok":true})"));
    }

    void answersAreChosenByMethodPathAndQuery_data()
    {
        QTest::addColumn<QByteArray>("scriptedMethod");
        QTest::addColumn<QString>("scriptedPath");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("expectedStatus");

        QTest::newRow("same method and path") << QByteArray("GET") << "/feed" << QByteArray("GET") << "/feed" << 200;
        // A script without a query matches any query on that path, but a script with a query
        // matches only that exact query. For example, "/feed?page=2" does not answer
        // "/feed?page=3".
        QTest::newRow("path without query answers any query")
            << QByteArray("GET") << "/feed" << QByteArray("GET") << "/feed?page=2" << 200;
        QTest::newRow("path with query answers that query")
            << QByteArray("GET") << "/feed?page=2" << QByteArray("GET") << "/feed?page=2" << 200;
        QTest::newRow("path with query ignores another query")
            << QByteArray("GET") << "/feed?page=2" << QByteArray("GET") << "/feed?page=3" << 404;
        QTest::newRow("other method is unscripted")
            << QByteArray("GET") << "/feed" << QByteArray("DELETE") << "/feed" << 404;
        QTest::newRow("other path is unscripted")
            << QByteArray("GET") << "/feed" << QByteArray("GET") << "/feeds" << 404;
    }
    void answersAreChosenByMethodPathAndQuery()
    {
        QFETCH(QByteArray, scriptedMethod);
        QFETCH(QString, scriptedPath);
        QFETCH(QByteArray, method);
        QFETCH(QString, target);
        QFETCH(int, expectedStatus);
        m_server->respond(scriptedMethod, scriptedPath, 200, "scripted");

        const auto reply = send(method, target);
        QVERIFY(finish(reply.get()));
        QCOMPARE(status(reply.get()), expectedStatus);
        if (expectedStatus == 200)
            QCOMPARE(reply->readAll(), QByteArray("scripted"));
        else
            QCOMPARE(reply->error(), QNetworkReply::ContentNotFoundError);
    }

    void recordsEveryRequestAsSent()
    {
        QSignalSpy received(m_server.get(), &LocalHttpServer::requestReceived);
        // The headers are set here so the checks below can find them again in the server's log.
        const auto first = send("GET", QStringLiteral("/v2/deployments?limit=5&state=BUILDING"), {},
                                {{"Authorization", "Bearer tok-1"}, {"Accept", "application/json"}});
        QVERIFY(finish(first.get()));
        const auto second = send("PATCH", QStringLiteral("/v2/items/%C3%A9t%C3%A9"), R"({"name":"x"})",
                                 {{"Content-Type", "application/json"}});
        QVERIFY(finish(second.get()));

        QCOMPARE(received.count(), 2);
        QCOMPARE(m_server->requestCount(), 2);
        const LocalHttpServer::Request &get = m_server->requests().at(0);
        QCOMPARE(get.method, QByteArray("GET"));
        QCOMPARE(get.target, QStringLiteral("/v2/deployments?limit=5&state=BUILDING"));
        QCOMPARE(get.path(), QStringLiteral("/v2/deployments"));
        // Header lookup ignores case: "authorization" finds the Authorization header that was
        // sent.
        QCOMPARE(get.header("authorization"), QByteArray("Bearer tok-1"));
        QCOMPARE(get.header("Accept"), QByteArray("application/json"));
        // The client adds the Host header itself, naming the loopback address and port.
        QCOMPARE(get.header("Host"), QStringLiteral("127.0.0.1:%1").arg(m_server->port()).toUtf8());
        QVERIFY(get.body.isEmpty());

        const LocalHttpServer::Request &patch = m_server->lastRequest();
        QCOMPARE(patch.method, QByteArray("PATCH"));
        // The target is logged exactly as sent, still percent-encoded, not decoded.
        QCOMPARE(patch.target, QStringLiteral("/v2/items/%C3%A9t%C3%A9"));
        QCOMPARE(patch.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(patch.body, QByteArray(R"({"name":"x"})"));
        // A header that was not sent reads as empty.
        QVERIFY(patch.header("Authorization").isEmpty());

        m_server->clearRequests();
        QCOMPARE(m_server->requestCount(), 0);
    }

    void redirectSendsLocation()
    {
        // The redirect points at the server's own absolute URL, with status 301.
        m_server->redirect("GET", QStringLiteral("/old"), m_server->url(QStringLiteral("/new")), 301);
        m_server->respond("GET", QStringLiteral("/new"), 200, "moved here");

        const auto reply = send("GET", QStringLiteral("/old"));
        QVERIFY(finish(reply.get()));
        QCOMPARE(reply->readAll(), QByteArray("moved here"));
        QCOMPARE(reply->url(), QUrl(m_server->url(QStringLiteral("/new"))));
        // The client may retry a request on a busy machine, so only the order is fixed.
        QVERIFY(m_server->requestCount() >= 2);
        // The first logged request is the redirected one and the last is its target, even if a
        // retry adds requests in between.
        QCOMPARE(m_server->requests().constFirst().target, QStringLiteral("/old"));
        QCOMPARE(m_server->requests().constLast().target, QStringLiteral("/new"));
    }

    void delayedAnswerIsHeldBack()
    {
        LocalHttpServer::Response response;
        response.body = "late";
        response.delay = 300ms;
        m_server->respond("GET", QStringLiteral("/slow"), response);

        QSignalSpy received(m_server.get(), &LocalHttpServer::requestReceived);
        QElapsedTimer clock;
        clock.start();
        const auto reply = send("GET", QStringLiteral("/slow"));
        // The request is logged and the signal fires when it arrives, before the delayed answer
        // goes out.
        QVERIFY(received.wait(10000));
        // Recorded at once, answered only after the delay.
        QVERIFY(!reply->isFinished());
        QVERIFY(finish(reply.get()));
        // The timer started before the send, so this bounds the whole round trip from below by the
        // 300ms delay.
        QVERIFY(clock.elapsed() >= 300);
        QCOMPARE(reply->readAll(), QByteArray("late"));
    }

    void clientGivingUpDuringADelayLeavesTheServerWorking()
    {
        // Writing the held answer to the closed connection would warn (or crash once it is deleted).
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".+")));
        // Both paths are scripted before any request, so the later requests find them.
        LocalHttpServer::Response slow;
        slow.body = "too late";
        slow.delay = 200ms;
        m_server->respond("GET", QStringLiteral("/slow"), slow);
        m_server->respond("GET", QStringLiteral("/fast"), 200, "fast");

        QSignalSpy received(m_server.get(), &LocalHttpServer::requestReceived);
        auto abandoned = send("GET", QStringLiteral("/slow"));
        QVERIFY(received.wait(10000));
        // Abort and destroy the reply while its answer is still held back, so the server's client
        // goes away before the 200ms pass.
        abandoned->abort();
        abandoned.reset();
        m_network = std::make_unique<QNetworkAccessManager>(); // drop the pooled connection too

        // The held answer's time passes with its client gone; the server must survive it.
        const auto later = send("GET", QStringLiteral("/slow"));
        // This request waits out its own 200ms, and during that time the abandoned answer comes
        // due on its closed connection.
        QVERIFY(finish(later.get()));
        QCOMPARE(later->readAll(), QByteArray("too late"));
        const auto reply = send("GET", QStringLiteral("/fast"));
        QVERIFY(finish(reply.get()));
        QCOMPARE(reply->readAll(), QByteArray("fast"));
    }
};

// VARNELO_TEST_MAIN gives the run its own temporary home folder before the tests start.
VARNELO_TEST_MAIN(TestLocalHttpServer)
#include "tst_localhttpserver.moc"
