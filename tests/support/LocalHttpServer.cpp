#include "support/LocalHttpServer.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <thread>

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    case QHttpServerRequest::Method::Connect:
        return "CONNECT";
    case QHttpServerRequest::Method::Trace:
        return "TRACE";
    default:
        return "UNKNOWN";
    }
}

QString keyFor(const QByteArray &method, const QString &target)
{
    return QString::fromLatin1(method.toUpper()) + QLatin1Char(' ') + target;
}

void send(QHttpServerResponder &responder, const QByteArray &method, const LocalHttpServer::Response &response)
{
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(response.status));
    for (const auto &[name, value] : response.headers)
        responder.writeHeader(name, value);
    if (!response.location.isEmpty())
        responder.writeHeader("Location", response.location);
    responder.writeHeader("Content-Length", QByteArray::number(response.body.size()));
    // A HEAD answer announces the body's length but carries none.
    responder.writeBody(method == "HEAD" ? QByteArray() : response.body);
}

} // namespace

// A writer thread and the duplicate of the connection's socket it writes to, which it
// closes when it ends.
struct LocalHttpServer::Flood {
    std::atomic<bool> stop = false;
    std::thread writer;

    ~Flood()
    {
        stop = true;
        if (writer.joinable())
            writer.join();
    }
};

QByteArray LocalHttpServer::Request::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QString LocalHttpServer::Request::path() const
{
    const qsizetype query = target.indexOf(QLatin1Char('?'));
    return query < 0 ? target : target.left(query);
}

LocalHttpServer::LocalHttpServer(QObject *parent)
    : QObject(parent)
    , m_server(std::make_unique<QHttpServer>())
{
    // No routes: every request reaches the missing handler, which is the catch-all
    // that QHttpServer offers in this Qt version.
    m_server->setMissingHandler([this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
        handle(request, std::move(responder));
    });
    m_port = m_server->listen(QHostAddress::LocalHost, 0);
}

LocalHttpServer::LocalHttpServer(const QSslCertificate &certificate, const QSslKey &key, QObject *parent)
    : QObject(parent)
    , m_server(std::make_unique<QHttpServer>())
    , m_tls(true)
{
    m_server->setMissingHandler([this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
        handle(request, std::move(responder));
    });
    // Before listening: the server decides at listen() whether it speaks TLS.
    m_server->sslSetup(certificate, key);
    m_port = m_server->listen(QHostAddress::LocalHost, 0);
}

LocalHttpServer::~LocalHttpServer()
{
    // The writers count into this object: they end first.
    m_floods.clear();
}

QString LocalHttpServer::url(const QString &path) const
{
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(m_port)
        .arg(path);
}

void LocalHttpServer::respond(const QByteArray &method, const QString &path, Response response)
{
    m_responses.insert(keyFor(method, path), std::move(response));
}

void LocalHttpServer::respond(const QByteArray &method, const QString &path, int status, const QByteArray &body,
                              const QList<Header> &headers)
{
    Response response;
    response.status = status;
    response.body = body;
    response.headers = headers;
    respond(method, path, std::move(response));
}

void LocalHttpServer::respondJson(const QByteArray &method, const QString &path, const QByteArray &json, int status)
{
    respond(method, path, status, json, {{"Content-Type", "application/json"}});
}

void LocalHttpServer::redirect(const QByteArray &method, const QString &path, const QString &location, int status)
{
    Response response;
    response.status = status;
    response.location = location.toUtf8();
    respond(method, path, std::move(response));
}

void LocalHttpServer::clearResponses()
{
    m_responses.clear();
}

const LocalHttpServer::Request &LocalHttpServer::lastRequest() const
{
    Q_ASSERT(!m_requests.isEmpty());
    return m_requests.constLast();
}

void LocalHttpServer::clearRequests()
{
    m_requests.clear();
    m_streamedBytes = 0;
    m_floodedBytes = 0;
}

void LocalHttpServer::handle(const QHttpServerRequest &request, QHttpServerResponder &&responder)
{
    const QUrl url = request.url();
    Request recorded;
    recorded.method = methodName(request.method());
    recorded.target = url.path(QUrl::FullyEncoded);
    if (recorded.target.isEmpty())
        recorded.target = QStringLiteral("/");
    if (url.hasQuery())
        recorded.target += QLatin1Char('?') + url.query(QUrl::FullyEncoded);
    for (const auto &[name, value] : request.headers())
        recorded.headers.append({name, value});
    recorded.body = request.body();
    m_requests.append(recorded);
    Q_EMIT requestReceived();

    auto it = m_responses.constFind(keyFor(recorded.method, recorded.target));
    if (it == m_responses.cend())
        it = m_responses.constFind(keyFor(recorded.method, recorded.path()));
    Response response;
    if (it != m_responses.cend()) {
        response = *it;
    } else {
        response.status = 404;
        response.headers = {{"Content-Type", "text/plain"}};
        response.body = "No response scripted for " + recorded.method + ' ' + recorded.target.toUtf8();
    }

    if (response.flood) {
        flood(std::move(responder), response);
        return;
    }
    if (response.endless) {
        stream(std::move(responder), response);
        return;
    }

    if (response.delay <= std::chrono::milliseconds::zero()) {
        send(responder, recorded.method, response);
        return;
    }

    // The responder outlives this call; the socket may not (the client can give up
    // and disconnect while the answer is held back), so it is checked before writing.
    const QPointer<QTcpSocket> socket = responder.socket();
    auto held = std::make_shared<QHttpServerResponder>(std::move(responder));
    QTimer::singleShot(response.delay, this, [socket, held, method = recorded.method, response] {
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            send(*held, method, response);
    });
}

void LocalHttpServer::stream(QHttpServerResponder &&responder, const Response &response)
{
    const QPointer<QTcpSocket> socket = responder.socket();
    if (!socket)
        return;
    // The answer is written by hand: the responder of this Qt version cannot send a
    // body whose length it does not know. It is kept alive as long as the stream.
    auto held = std::make_shared<QHttpServerResponder>(std::move(responder));
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Streamed\r\n";
    for (const auto &[name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    if (!response.location.isEmpty())
        head += "Location: " + response.location + "\r\n";
    head += "Transfer-Encoding: chunked\r\n\r\n";
    socket->write(head);

    const QByteArray piece = response.body.isEmpty() ? QByteArray(16 * 1024, 'x') : response.body;
    const QByteArray chunk = QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    const qint64 cap = response.streamCap;
    auto *timer = new QTimer(socket);
    timer->setInterval(std::max(response.pieceInterval, std::chrono::milliseconds(1)));
    QObject::connect(timer, &QTimer::timeout, this, [this, socket, timer, held, chunk, piece, cap] {
        if (!socket || socket->state() != QAbstractSocket::ConnectedState) {
            timer->stop();
            return;
        }
        // What the client has not taken yet is not piled up without end.
        if (socket->bytesToWrite() > 256 * 1024)
            return;
        if (m_streamedBytes >= cap) {
            socket->write("0\r\n\r\n");
            timer->stop();
            return;
        }
        socket->write(chunk);
        m_streamedBytes += piece.size();
    });
    timer->start();
}

void LocalHttpServer::flood(QHttpServerResponder &&responder, const Response &response)
{
    const QPointer<QTcpSocket> socket = responder.socket();
    if (!socket)
        return;
    if (m_tls) {
        qWarning("LocalHttpServer: a flood is written in plain HTTP only");
        return;
    }
    // The writer gets a socket of its own on the same connection; the server's socket
    // sits idle beside it, as the client sends nothing more.
    const int fd = ::dup(int(socket->socketDescriptor()));
    if (fd < 0)
        return;
    // A small send buffer, so what the server's count says the socket took is close to
    // what reached the client.
    const int sendBuffer = 64 * 1024;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
    auto held = std::make_shared<QHttpServerResponder>(std::move(responder));
    QObject::connect(socket, &QAbstractSocket::disconnected, socket, [held] {});

    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Flooded\r\n";
    for (const auto &[name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    head += response.chunked ? "Transfer-Encoding: chunked\r\n\r\n" : "Connection: close\r\n\r\n";
    const QByteArray piece = response.body.isEmpty() ? QByteArray(64 * 1024, 'x') : response.body;
    const QByteArray unit = response.chunked ? QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n" : piece;

    auto flood = std::make_unique<Flood>();
    ++m_runningFloods;
    flood->writer = std::thread([this, fd, head, unit, stop = &flood->stop] {
        // The socket does not block (Qt made it so): a full socket is waited on, briefly,
        // so a server going away is heard.
        const auto sendAll = [&](const QByteArray &bytes, bool counted) {
            qsizetype sent = 0;
            while (sent < bytes.size()) {
                if (*stop)
                    return false;
                const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                    pollfd writable{fd, POLLOUT, 0};
                    ::poll(&writable, 1, 100);
                    continue;
                }
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    return false;
                sent += n;
                if (counted)
                    m_floodedBytes += n;
            }
            return true;
        };
        if (sendAll(head, false)) {
            while (sendAll(unit, true)) {
            }
        }
        ::close(fd);
        --m_runningFloods;
    });
    m_floods.push_back(std::move(flood));
}
