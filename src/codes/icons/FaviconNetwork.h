#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <exception>
#include <functional>

// Keeps the icon fetcher off the user's own machine and network: every request, and
// every redirect hop of it, goes over HTTPS to a host whose addresses are all public,
// and the connection goes to the very address that was checked, so a name that
// answers a second lookup differently cannot slip in a private address.
namespace FaviconNetwork {

// Why a URL was refused. Carries no text: nothing of it reaches the user.
class Refusal : public std::exception
{
public:
    enum class Kind {
        notHTTPS,       // not https, or no host
        noAddress,      // the name resolved to nothing
        privateAddress, // one of its addresses is not public, or is not an address
    };
    explicit Refusal(Kind kind)
        : m_kind(kind)
    {}
    [[nodiscard]] Kind kind() const noexcept { return m_kind; }
    [[nodiscard]] const char *what() const noexcept override { return "refused"; }

private:
    Kind m_kind;
};

// The site gave no answer at all: its name did not resolve, no connection, no TLS, or
// it timed out. Unlike every other failure, this says nothing about the site's icons.
class NoAnswer : public std::exception
{
public:
    [[nodiscard]] const char *what() const noexcept override { return "no answer"; }
};

// The site answered, but not with what was asked: a status other than 200, a body over
// the limit, a redirect that may not be followed.
class BadResponse : public std::exception
{
public:
    enum class Kind { badServerResponse, dataLengthExceedsMaximum };
    explicit BadResponse(Kind kind)
        : m_kind(kind)
    {}
    [[nodiscard]] Kind kind() const noexcept { return m_kind; }
    [[nodiscard]] const char *what() const noexcept override
    {
        return m_kind == Kind::badServerResponse ? "bad server response" : "data length exceeds maximum";
    }

private:
    Kind m_kind;
};

// A host name to its addresses as numeric texts. Throws NoAnswer when it cannot.
using Resolve = std::function<QCoro::Task<QStringList>(QString host)>;
// Which addresses may be reached. The default takes only public ones; a test lets its
// own loopback server in.
using AddressPolicy = std::function<bool(const QHostAddress &address)>;

// The system resolver (port 443, any family, stream sockets), on a worker thread.
QCoro::Task<QStringList> systemResolve(QString host);

// Whether an address may be reached from the icon fetcher: not this machine, not a
// private, shared, link-local, multicast or reserved range, none of the special-purpose
// ranges that are not globally reachable (protocol assignments, benchmarking,
// documentation, discard-only …), and for an IPv6 address that carries an IPv4 one
// (mapped, translated, NAT64, 6to4, Teredo), not such an IPv4 address.
[[nodiscard]] bool isPublic(const QHostAddress &address);
[[nodiscard]] bool isPublicIPv4(quint32 address);
[[nodiscard]] bool isPublicIPv6(const Q_IPV6ADDR &address);

// What every request of the fetcher goes through.
struct Guard {
    Resolve resolve = systemResolve;
    AddressPolicy isAllowed = isPublic;
    // The most one download may take, every redirect hop included, however steadily
    // the data trickles in.
    std::chrono::milliseconds totalTime{15000};
};

// The admission test of one URL: https, a host, at least one address, every address
// readable and allowed. Returns the first address, the one to connect to. Throws
// Refusal, or what the resolve function throws.
QCoro::Task<QHostAddress> checkTarget(QUrl url, Guard guard);

// GETs `url` within the guard and returns the body: status 200 only, every answer
// (whatever its status) read only up to `limit` bytes, 5 s without progress and the
// guard's total time at most, user agent "Varnelo". Redirects are followed only to
// targets that pass the guard. Throws Refusal for the first URL, BadResponse, or
// NoAnswer (also when the total time ran out).
QCoro::Task<QByteArray> download(QUrl url, qint64 limit, Guard guard);

} // namespace FaviconNetwork
