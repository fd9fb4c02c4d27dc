#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <utility>
#include <vector>

class QHttpServer;
class QSslCertificate;
class QSslKey;
class QHttpServerRequest;
class QHttpServerResponder;

// A real HTTP server on 127.0.0.1 and a free port, for tests of HTTP clients.
// A test scripts answers by method and path; anything unscripted gets a 404.
// Every request is recorded as it arrived, so a test can check the exact
// request line, headers and body the client sent.
class LocalHttpServer : public QObject
{
    Q_OBJECT

public:
    using Header = std::pair<QByteArray, QByteArray>;

    struct Response {
        int status = 200;
        QList<Header> headers;
        QByteArray body;
        // Held back this long before answering, for clients with time limits.
        std::chrono::milliseconds delay{0};
        // When set, sent as the Location header (pair it with a 3xx status).
        QByteArray location;
        // When set, the body (16 KiB of "x" when empty) is sent again and again in
        // chunks, with no length announced, each piece `pieceInterval` after the last,
        // until the client goes away or `streamCap` bytes are out: an endless or a
        // trickling answer, for clients with size or time limits.
        bool endless = false;
        std::chrono::milliseconds pieceInterval{1};
        qint64 streamCap = 64 * 1024 * 1024;
        // When set (plain HTTP only), the body (64 KiB of "x" when empty) is written again
        // and again from a thread of its own, as fast as the client's socket takes it and
        // without end, as a server on another machine would: chunked, or with neither
        // length nor chunks (`chunked` false), ended by the server closing. It stops when
        // the client goes away.
        bool flood = false;
        bool chunked = true;
    };

    struct Request {
        QByteArray method; // "GET", "POST" …
        QString target;    // path with query, percent-encoded as sent: "/v1/items?page=2"
        QList<Header> headers;
        QByteArray body;

        // The first header of that name, compared case-insensitively; empty when absent.
        [[nodiscard]] QByteArray header(const QByteArray &name) const;
        [[nodiscard]] QString path() const;
    };

    explicit LocalHttpServer(QObject *parent = nullptr);
    // The same over HTTPS with this certificate and key; url() then says "https".
    LocalHttpServer(const QSslCertificate &certificate, const QSslKey &key, QObject *parent = nullptr);
    ~LocalHttpServer() override;

    // False only when no port could be opened; tests check it before anything else.
    [[nodiscard]] bool isListening() const { return m_port != 0; }
    [[nodiscard]] quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port><path>" (or "https://…")
    [[nodiscard]] QString url(const QString &path = QStringLiteral("/")) const;

    // Scripts the answer to `method` (e.g. "GET") and `path`. A path with a query
    // answers only that exact query; a path without one answers any query. A later
    // call for the same method and path replaces the earlier answer.
    void respond(const QByteArray &method, const QString &path, Response response);
    void respond(const QByteArray &method, const QString &path, int status, const QByteArray &body,
                 const QList<Header> &headers = {});
    void respondJson(const QByteArray &method, const QString &path, const QByteArray &json, int status = 200);
    void redirect(const QByteArray &method, const QString &path, const QString &location, int status = 302);
    void clearResponses();

    [[nodiscard]] const QList<Request> &requests() const { return m_requests; }
    [[nodiscard]] qsizetype requestCount() const { return m_requests.size(); }
    // The most recent request; only valid when requestCount() > 0.
    [[nodiscard]] const Request &lastRequest() const;
    void clearRequests();
    // The body bytes sent by endless answers so far; for a flood, what the socket took.
    [[nodiscard]] qint64 streamedBytes() const { return m_streamedBytes + m_floodedBytes; }
    // Floods still writing: a flood ends once its client has gone.
    [[nodiscard]] int runningFloods() const { return m_runningFloods; }

Q_SIGNALS:
    // Emitted once per request, after it was recorded and before it is answered.
    void requestReceived();

private:
    void handle(const QHttpServerRequest &request, QHttpServerResponder &&responder);
    void stream(QHttpServerResponder &&responder, const Response &response);
    void flood(QHttpServerResponder &&responder, const Response &response);

    struct Flood;

    std::unique_ptr<QHttpServer> m_server;
    quint16 m_port = 0;
    bool m_tls = false;
    QHash<QString, Response> m_responses; // by "METHOD target"
    QList<Request> m_requests;
    qint64 m_streamedBytes = 0;
    std::atomic<qint64> m_floodedBytes = 0;
    std::atomic<int> m_runningFloods = 0;
    // Ended and joined before anything else of the server goes.
    std::vector<std::unique_ptr<Flood>> m_floods;
};
