#pragma once

#include "deploys/DeployAPIError.h"
#include "deploys/DeployPlatform.h"
#include "platform/Cancellation.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonValue>
#include <QList>
#include <QUrl>

#include <chrono>
#include <optional>
#include <utility>

class QNetworkAccessManager;

// The one network session of every deploy request: no cookies sent or kept, no cache,
// redirects followed only as DeployRedirectPolicy allows. Created on first use on the
// main thread and used only there.
namespace DeploySession {

[[nodiscard]] QNetworkAccessManager &shared();
// Puts another manager in the session's place, one that answers from memory (the fuzz
// targets of the platforms' answers); null goes back to the session's own on next use.
void setShared(QNetworkAccessManager *manager);
// How long a request may go without receiving data: 10 s. Tests shorten it.
[[nodiscard]] std::chrono::milliseconds idleLimit();
void setIdleLimit(std::chrono::milliseconds limit);
// How long a request may take in all, the redirects it follows included: 30 s, so a
// server that trickles its answer cannot hold it without end. Tests shorten it.
[[nodiscard]] std::chrono::milliseconds totalLimit();
void setTotalLimit(std::chrono::milliseconds limit);
// The most of any answer that is read, whatever its status: 10 MiB, far above the
// largest real page of any platform.
inline constexpr qint64 answerLimit = 10 * 1024 * 1024;

} // namespace DeploySession

// Whether a redirect may be followed: same host (ignoring case) and port as the
// request the chain started with, and never from https to http.
namespace DeployRedirectPolicy {

[[nodiscard]] bool allows(const std::optional<QUrl> &from, const std::optional<QUrl> &to);

} // namespace DeployRedirectPolicy

// How a platform client talks to its platform: the bearer token and the JSON accept
// header on every request, at most 10 s without data and 30 s in all, and HTTP statuses turned into
// DeployAPIError with the platform's own message. Nothing is retried here. Made fresh
// for each client operation; main thread only.
class DeployHTTP
{
public:
    using Header = std::pair<QByteArray, QByteArray>;

    // `extraHeaders` replace a default header of the same name, or are added.
    DeployHTTP(DeployPlatform platform, const QString &bearer, const QList<Header> &extraHeaders = {},
               CancellationToken cancel = {});

    [[nodiscard]] DeployPlatform platform() const { return m_platform; }
    [[nodiscard]] const QList<Header> &headers() const { return m_headers; }

    // The answer's JSON (an object or an array); invalidResponse when it is not JSON.
    [[nodiscard]] QCoro::Task<QJsonValue> getJson(QUrl url) const;
    // POSTs `body` as compact JSON with "Content-Type: application/json".
    [[nodiscard]] QCoro::Task<QJsonValue> postJson(QUrl url, QJsonDocument body) const;

    // The answer decoded by `Record::fromJson(const QJsonValue &)`, which throws on a
    // missing required key or a value of the wrong type; any such failure is
    // invalidResponse for this platform.
    template <typename Record> [[nodiscard]] QCoro::Task<Record> get(QUrl url) const
    {
        auto task = getJson(std::move(url));
        const QJsonValue json = co_await task;
        co_return decode<Record>(json);
    }
    template <typename Record> [[nodiscard]] QCoro::Task<Record> post(QUrl url, QJsonDocument body) const
    {
        auto task = postJson(std::move(url), std::move(body));
        const QJsonValue json = co_await task;
        co_return decode<Record>(json);
    }

    // The body of a 2xx answer; every other status, and an answer over the answer limit,
    // throws DeployAPIError, every failure without an HTTP answer (a time limit passed
    // among them) DeployTransportError, a cancellation CancelledError.
    [[nodiscard]] QCoro::Task<QByteArray> send(QUrl url, QByteArray method = "GET", QByteArray body = {}) const;

    // The seconds a "Retry-After" value asks for: a non-negative number, or an HTTP date
    // (0 once it has passed); none for anything else.
    [[nodiscard]] static std::optional<double> retryAfterSeconds(const std::optional<QString> &header,
                                                                 const QDateTime &now);
    // The platform's message in an error answer: errors[0].message, message or error,
    // the first non-empty text, trimmed and cut to 200 characters.
    [[nodiscard]] static std::optional<QString> errorMessage(const QByteArray &body);

private:
    template <typename Record> Record decode(const QJsonValue &json) const
    {
        try {
            return Record::fromJson(json);
        } catch (const std::exception &) {
            throw DeployAPIError::invalidResponse(m_platform);
        }
    }
    QJsonValue parse(const QByteArray &body) const;

    DeployPlatform m_platform;
    QList<Header> m_headers;
    CancellationToken m_cancel;
};
