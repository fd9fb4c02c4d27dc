#include "codes/icons/FaviconNetwork.h"

#include "platform/BoundedReply.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <memory>

namespace {

constexpr std::chrono::milliseconds requestTimeout{5000};

// Deletes a QObject on a later turn of the event loop: a reply may still be inside one
// of its own signals when the download is done with it.
struct LaterDeleter {
    void operator()(QObject *object) const
    {
        if (object)
            object->deleteLater();
    }
};

// The same address taken from the numeric text, as the system reads it (no zone
// suffix, no shorthand IPv4 forms); none when it is neither IPv4 nor IPv6.
std::optional<QHostAddress> numericAddress(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    in_addr v4{};
    if (inet_pton(AF_INET, bytes.constData(), &v4) == 1)
        return QHostAddress(ntohl(v4.s_addr));
    in6_addr v6{};
    if (inet_pton(AF_INET6, bytes.constData(), &v6) == 1)
        return QHostAddress(reinterpret_cast<const quint8 *>(&v6));
    return std::nullopt;
}

quint32 ipv4At(const Q_IPV6ADDR &address, int first)
{
    return (quint32(address[first]) << 24) | (quint32(address[first + 1]) << 16) | (quint32(address[first + 2]) << 8) |
           quint32(address[first + 3]);
}

bool allZero(const Q_IPV6ADDR &address, int from, int to)
{
    for (int i = from; i < to; ++i) {
        if (address[i] != 0)
            return false;
    }
    return true;
}

// "host" or "host:port" for the Host header, with an IPv6 literal in brackets.
QByteArray hostHeader(const QUrl &url)
{
    QString host = url.host(QUrl::FullyEncoded);
    if (QHostAddress(host).protocol() == QAbstractSocket::IPv6Protocol)
        host = QLatin1Char('[') + host + QLatin1Char(']');
    if (url.port() != -1 && url.port() != 443)
        host += QLatin1Char(':') + QString::number(url.port());
    return host.toUtf8();
}

} // namespace

namespace FaviconNetwork {

QCoro::Task<QStringList> systemResolve(QString host)
{
    // The resolver blocks, so it runs on a worker thread; none means it failed.
    QFuture<std::optional<QStringList>> lookup = QtConcurrent::run([host]() -> std::optional<QStringList> {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo *results = nullptr;
        const QByteArray name = host.toUtf8();
        if (getaddrinfo(name.constData(), "443", &hints, &results) != 0 || !results)
            return std::nullopt;
        QStringList texts;
        for (const addrinfo *result = results; result; result = result->ai_next) {
            char buffer[1025] = {};
            if (getnameinfo(result->ai_addr, result->ai_addrlen, buffer, sizeof buffer, nullptr, 0, NI_NUMERICHOST) ==
                0)
                texts.append(QString::fromUtf8(buffer));
        }
        freeaddrinfo(results);
        return texts;
    });
    const std::optional<QStringList> texts = co_await lookup;
    if (!texts)
        throw NoAnswer();
    co_return *texts;
}

bool isPublicIPv4(quint32 address)
{
    // The special-purpose ranges that are not globally reachable, the deprecated 6to4
    // relay anycast, and everything from multicast up.
    struct Range {
        quint32 base;
        int prefix;
    };
    static constexpr Range refused[] = {
        {0x00000000, 8},  // 0.0.0.0/8 this network
        {0x0a000000, 8},  // 10.0.0.0/8 private use
        {0x64400000, 10}, // 100.64.0.0/10 shared address space
        {0x7f000000, 8},  // 127.0.0.0/8 loopback
        {0xa9fe0000, 16}, // 169.254.0.0/16 link-local
        {0xac100000, 12}, // 172.16.0.0/12 private use
        {0xc0000000, 24}, // 192.0.0.0/24 IETF protocol assignments
        {0xc0000200, 24}, // 192.0.2.0/24 documentation
        {0xc0586300, 24}, // 192.88.99.0/24 6to4 relay anycast
        {0xc0a80000, 16}, // 192.168.0.0/16 private use
        {0xc6120000, 15}, // 198.18.0.0/15 benchmarking
        {0xc6336400, 24}, // 198.51.100.0/24 documentation
        {0xcb007100, 24}, // 203.0.113.0/24 documentation
        {0xe0000000, 3},  // 224.0.0.0/3: multicast, the reserved 240.0.0.0/4 and the broadcast address
    };
    for (const Range &range : refused) {
        const quint32 mask = ~quint32(0) << (32 - range.prefix);
        if ((address & mask) == range.base)
            return false;
    }
    return true;
}

bool isPublicIPv6(const Q_IPV6ADDR &address)
{
    // The unspecified address, loopback and the old IPv4-compatible form.
    if (allZero(address, 0, 12))
        return false;
    // IPv4-mapped (::ffff:0:0/96), and IPv4-translated (::ffff:0:0:0/96) as stateless
    // translators write it.
    if (allZero(address, 0, 10) && address[10] == 0xff && address[11] == 0xff)
        return isPublicIPv4(ipv4At(address, 12));
    if (allZero(address, 0, 8) && address[8] == 0xff && address[9] == 0xff && address[10] == 0 && address[11] == 0)
        return isPublicIPv4(ipv4At(address, 12));
    // NAT64: the well-known prefix 64:ff9b::/96, and the local-use 64:ff9b:1::/48
    // whose translators carry the IPv4 address in the last 32 bits as well.
    if (address[0] == 0x00 && address[1] == 0x64 && address[2] == 0xff && address[3] == 0x9b) {
        if (allZero(address, 4, 12))
            return isPublicIPv4(ipv4At(address, 12));
        if (address[4] == 0x00 && address[5] == 0x01)
            return isPublicIPv4(ipv4At(address, 12));
    }
    // 6to4 (2002::/16): the IPv4 address follows the prefix.
    if (address[0] == 0x20 && address[1] == 0x02)
        return isPublicIPv4(ipv4At(address, 2));
    // Teredo (2001::/32): the server's IPv4 address, then the client's, inverted.
    if (address[0] == 0x20 && address[1] == 0x01 && address[2] == 0x00 && address[3] == 0x00)
        return isPublicIPv4(ipv4At(address, 4)) && isPublicIPv4(~ipv4At(address, 12));
    // The discard-only prefix 100::/64 and the dummy prefix 100:0:0:1::/64.
    if (address[0] == 0x01 && address[1] == 0x00 && allZero(address, 2, 6) && address[6] == 0x00 && address[7] <= 0x01)
        return false;
    // The rest of the IETF protocol assignments (2001::/23): benchmarking, ORCHID and a
    // few anycast services, none of them a web site.
    if (address[0] == 0x20 && address[1] == 0x01 && address[2] <= 0x01)
        return false;
    // Documentation: 2001:db8::/32 and 3fff::/20.
    if (address[0] == 0x20 && address[1] == 0x01 && address[2] == 0x0d && address[3] == 0xb8)
        return false;
    if (address[0] == 0x3f && address[1] == 0xff && address[2] <= 0x0f)
        return false;
    // Segment routing identifiers (5f00::/16).
    if (address[0] == 0x5f && address[1] == 0x00)
        return false;
    if (address[0] == 0xfc || address[0] == 0xfd)
        return false;
    if (address[0] == 0xff)
        return false;
    if (address[0] == 0xfe && address[1] >= 0x80)
        return false;
    return true;
}

bool isPublic(const QHostAddress &address)
{
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    if (address.protocol() == QAbstractSocket::IPv4Protocol && ok)
        return isPublicIPv4(v4);
    if (address.protocol() == QAbstractSocket::IPv6Protocol)
        return isPublicIPv6(address.toIPv6Address());
    return false;
}

QCoro::Task<QHostAddress> checkTarget(QUrl url, Guard guard)
{
    if (url.scheme().toLower() != QLatin1String("https"))
        throw Refusal(Refusal::Kind::notHTTPS);
    const QString host = url.host(QUrl::FullyEncoded);
    if (host.isEmpty())
        throw Refusal(Refusal::Kind::notHTTPS);
    QCoro::Task<QStringList> resolving = guard.resolve(host);
    const QStringList texts = co_await std::move(resolving);
    if (texts.isEmpty())
        throw Refusal(Refusal::Kind::noAddress);
    std::optional<QHostAddress> first;
    for (const QString &text : texts) {
        const std::optional<QHostAddress> address = numericAddress(text);
        if (!address || !guard.isAllowed(*address))
            throw Refusal(Refusal::Kind::privateAddress);
        if (!first)
            first = address;
    }
    co_return *first;
}

QCoro::Task<QByteArray> download(QUrl url, qint64 limit, Guard guard)
{
    const int maxRedirects = QNetworkRequest().maximumRedirectsAllowed();
    const QDeadlineTimer deadline(guard.totalTime);
    QCoro::Task<QHostAddress> admitting = checkTarget(url, guard);
    QHostAddress address = co_await std::move(admitting);

    for (int hop = 0;; ++hop) {
        // The connection goes to the checked address; the name stays for TLS (server
        // name and certificate) and for the Host header.
        QUrl target = url;
        target.setHost(address.toString());
        QNetworkRequest request(target);
        request.setRawHeader("Host", hostHeader(url));
        request.setPeerVerifyName(url.host(QUrl::FullyDecoded));
        request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("Varnelo"));
        request.setTransferTimeout(int(requestTimeout.count()));
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);

        std::unique_ptr<QNetworkAccessManager, LaterDeleter> manager(new QNetworkAccessManager);
        // A proxy would make its own lookup of the name.
        manager->setProxy(QNetworkProxy::NoProxy);
        std::unique_ptr<QNetworkReply, LaterDeleter> reply(manager->get(request));
        QNetworkReply *raw = reply.get();
        // Every answer, a 404 or a redirect as much as a 200, is read only up to the limit.
        const std::shared_ptr<const BoundedReply::Body> body = BoundedReply::read(raw, limit);
        // The transfer time-out restarts with every byte; this one does not, so a site
        // that trickles its answer cannot hold the fetch for long.
        auto overTime = std::make_shared<bool>(false);
        const qint64 remaining = std::max<qint64>(0, deadline.remainingTime());
        QTimer::singleShot(std::chrono::milliseconds(remaining), raw, [raw, overTime] {
            if (raw->isFinished())
                return;
            *overTime = true;
            raw->abort();
        });
        if (!raw->isFinished())
            co_await qCoro(raw, &QNetworkReply::finished);

        if (*overTime)
            throw NoAnswer();
        if (body->exceeded)
            throw BadResponse(BadResponse::Kind::dataLengthExceedsMaximum);
        const QVariant statusValue = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!statusValue.isValid())
            throw NoAnswer();
        const int status = statusValue.toInt();
        if (status == 200) {
            if (raw->error() != QNetworkReply::NoError)
                throw NoAnswer();
            co_return body->bytes;
        }

        // A redirect is followed only to a target that passes the guard, checked anew
        // (and connected to by the address found now); otherwise the redirect itself is
        // the final answer, and it is not a 200.
        const QVariant location = raw->attribute(QNetworkRequest::RedirectionTargetAttribute);
        if (status < 300 || status > 399 || !location.isValid() || hop >= maxRedirects)
            throw BadResponse(BadResponse::Kind::badServerResponse);
        const QUrl next = url.resolved(location.toUrl());
        try {
            QCoro::Task<QHostAddress> hopCheck = checkTarget(next, guard);
            address = co_await std::move(hopCheck);
        } catch (...) {
            throw BadResponse(BadResponse::Kind::badServerResponse);
        }
        url = next;
    }
}

} // namespace FaviconNetwork
