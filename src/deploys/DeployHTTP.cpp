/*
 * Deploy requests go through one shared QNetworkAccessManager with cookies, cache and automatic
 * redirects off. send runs loadOnce once per hop and follows a redirect itself only when
 * DeployRedirectPolicy allows it. It then turns the final status into a body or a DeployAPIError.
 * loadOnce arms an idle timer, restarted whenever data moves, and an overall timer taken from a
 * deadline shared by every hop. It aborts the reply on either timer or on cancellation and learns
 * which one fired through a LoadState shared with those callbacks. getJson and postJson parse the
 * body into an object or array, and errorMessage and retryAfterSeconds read error answers.
 */
#include "deploys/DeployHTTP.h"

#include "platform/BoundedReply.h"
#include "platform/SignalWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTextBoundaryFinder>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// Neither sends nor keeps a cookie.
class RefusingCookieJar : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;

    // Neither returns anything or stores anything, so no request carries a cookie and no answer
    // leaves one.
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

// loadOnce reads the idle limit at each hop and send reads the total limit once per call, so a
// change affects only requests that start afterwards.
std::chrono::milliseconds g_idleLimit{10'000};
std::chrono::milliseconds g_totalLimit{30'000};

// More hops than any platform uses; a longer chain surfaces as its last 3xx answer.
constexpr int maxRedirects = 20;

// One hop's outcome. When tooLarge is set, loadOnce returns before reading the status or headers,
// so they stay at 0 and none.
struct Answer {
    int status = 0;
    QByteArray body;
    std::optional<QByteArray> location;
    std::optional<QByteArray> retryAfter;
    bool tooLarge = false;
};

// Shared with the timer and cancel callbacks. abort() ends the reply the same way in every case,
// so these flags are the only record of why it ended.
struct LoadState {
    bool timedOut = false;
    bool cancelled = false;
};

QNetworkRequest makeRequest(const QUrl &url, const QList<DeployHTTP::Header> &headers, bool jsonBody)
{
    QNetworkRequest request(url);
    // Header names compare without regard to case: a header set here replaces any other spelling.
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    // Set after the caller's headers, so this Content-Type replaces any the caller passed.
    if (jsonBody)
        request.setRawHeader("Content-Type", "application/json");
    // Manual redirects let send judge each hop. The cache and cookie attributes keep this request
    // away from any cache or jar, whatever the manager has.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    return request;
}

// One request without following redirects. The idle limit restarts whenever data moves;
// the deadline, shared by every hop of a request, does not.
QCoro::Task<Answer> loadOnce(DeployPlatform platform, QNetworkRequest request, QByteArray method, QByteArray body,
                             QDeadlineTimer deadline, CancellationToken cancel)
{
    // Checked before anything is sent, so a later hop never goes out after a cancel or once the
    // shared deadline has passed.
    cancel.throwIfCancelled();
    if (deadline.hasExpired())
        throw DeployTransportError(platform, QNetworkReply::TimeoutError);
    QNetworkAccessManager &manager = DeploySession::shared();
    // Only GET uses get(). Every other method, POST among them, goes through sendCustomRequest
    // with the body.
    QNetworkReply *reply = method == "GET" ? manager.get(request) : manager.sendCustomRequest(request, method, body);
    // The manager takes its replies with it when it goes.
    const QPointer<QNetworkReply> alive(reply);
    // The guard runs on every exit, throws included. It schedules deletion and only if the reply
    // still exists.
    const auto dropReply = qScopeGuard([alive] {
        if (alive)
            alive->deleteLater();
    });
    auto state = std::make_shared<LoadState>();
    const std::shared_ptr<const BoundedReply::Body> received = BoundedReply::read(reply, DeploySession::answerLimit);

    // Used by both timers. A reply that has already finished is left alone, so a late timer cannot
    // turn a finished answer into a timeout.
    const auto timeOut = [reply, state] {
        if (reply->isFinished())
            return;
        state->timedOut = true;
        reply->abort();
    };
    // Both timers are parented to the reply and go when it is deleted.
    auto *idle = new QTimer(reply);
    idle->setSingleShot(true);
    idle->setInterval(DeploySession::idleLimit());
    QObject::connect(idle, &QTimer::timeout, reply, timeOut);
    const auto restartIdle = [idle] { idle->start(); };
    // Header, download and upload movement each restart the idle wait. With a 10 s limit, a server
    // sending a byte every 9 s never trips it, so only the overall timer ends such a request.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, idle, restartIdle);
    QObject::connect(reply, &QNetworkReply::downloadProgress, idle, restartIdle);
    QObject::connect(reply, &QNetworkReply::uploadProgress, idle, restartIdle);
    idle->start();
    auto *overall = new QTimer(reply);
    overall->setSingleShot(true);
    QObject::connect(overall, &QTimer::timeout, reply, timeOut);
    // Whatever is left of the deadline shared by all hops, clamped at 0 so a deadline that has
    // already passed fires at once.
    overall->start(std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime())));
    // Same finished check as the timers. The cancelled flag is what tells this abort apart from a
    // timeout once the reply ends.
    cancel.onCancelled(reply, [reply, state] {
        if (reply->isFinished())
            return;
        state->cancelled = true;
        reply->abort();
    });

    // A reply that has already finished is not waited for, since its finished signal has already
    // gone.
    if (!reply->isFinished()) {
        auto finished = signalOrGone(reply, &QNetworkReply::finished);
        co_await finished;
        // The session's manager went, and the request with it: no one waits for its answer.
        if (!alive)
            throw CancelledError();
    }
    // Stopped so neither timer can abort the reply while its result is read.
    idle->stop();
    overall->stop();

    // When both flags are set, cancellation is reported ahead of a timeout. Both are reported
    // ahead of whatever error the aborted reply carries.
    if (state->cancelled)
        throw CancelledError();
    if (state->timedOut)
        throw DeployTransportError(platform, QNetworkReply::TimeoutError);
    Answer answer;
    // Checked before the status, so an over-limit answer is reported as too large whatever its
    // status.
    if (received->exceeded) {
        answer.tooLarge = true;
        co_return answer;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No HTTP status means no answer arrived, for example on a failed connection, so Qt's error
    // code and text become a transport error.
    if (!status.isValid())
        throw DeployTransportError(platform, reply->error(), reply->errorString());

    answer.status = status.toInt();
    answer.body = received->bytes;
    if (reply->hasRawHeader("Location"))
        answer.location = reply->rawHeader("Location");
    if (reply->hasRawHeader("Retry-After"))
        answer.retryAfter = reply->rawHeader("Retry-After");
    co_return answer;
}

// Other 3xx codes, such as 300 and 304, are not followed. They fall through to send's status
// handling and become an http error.
bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The whole text as a number the way a strict full-text reading takes it: optional
// sign, decimal or hexadecimal digits with fraction and exponent, inf or nan.
std::optional<double> readNumber(const QString &text)
{
    // Leading white space is refused here. Trailing text fails the full-length check after
    // from_chars.
    if (text.isEmpty() || text.at(0).isSpace())
        return std::nullopt;
    const QByteArray latin = text.toLatin1();
    // The round trip refuses any character outside Latin-1, which toLatin1 would otherwise
    // replace.
    if (QString::fromLatin1(latin) != text)
        return std::nullopt;
    const char *begin = latin.constData();
    const char *end = begin + latin.size();
    bool negative = false;
    // from_chars accepts neither a '+' nor a "0x" prefix, so the sign and prefix are taken off
    // here and the sign is applied at the end.
    if (*begin == '+' || *begin == '-') {
        negative = *begin == '-';
        ++begin;
    }
    auto format = std::chars_format::general;
    // "> 2" requires something after the prefix. A bare "0x" stays general and fails because 'x'
    // is left unread.
    if (end - begin > 2 && begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X')) {
        begin += 2;
        format = std::chars_format::hex;
    }
    // Refuses a second sign, as in "+-5" or "0x-1", which from_chars would otherwise read as
    // negative.
    if (begin == end || *begin == '+' || *begin == '-')
        return std::nullopt;
    double value = 0;
    // "120" gives 120, "1e2" gives 100, and "0x1p4" reaches this call as "1p4" in hex format and
    // gives 16.
    const auto [stop, error] = std::from_chars(begin, end, value, format);
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return negative ? -value : value;
}

// Only the fixed "Sun, 06 Nov ..." shape ending in GMT or UTC is accepted. The day, month and year
// are validated through QDate, so a 31 Feb gives none.
std::optional<QDateTime> readHttpDate(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), (\\d{2}) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) (\\d{4}) "
        "(\\d{2}):(\\d{2}):(\\d{2}) (GMT|UTC)$"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    static const QStringList months{QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"),
                                    QStringLiteral("Apr"), QStringLiteral("May"), QStringLiteral("Jun"),
                                    QStringLiteral("Jul"), QStringLiteral("Aug"), QStringLiteral("Sep"),
                                    QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")};
    // indexOf gives 0 to 11 for a month name the pattern matched, hence the + 1.
    const QDate date(match.captured(4).toInt(), static_cast<int>(months.indexOf(match.captured(3))) + 1,
                     match.captured(2).toInt());
    const QTime time(match.captured(5).toInt(), match.captured(6).toInt(), match.captured(7).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // GMT and UTC are both read as UTC.
    return QDateTime(date, time, Qt::UTC);
}

// The first `count` user-perceived characters.
QString firstCharacters(const QString &text, int count)
{
    // Counts grapheme boundaries from the start and cuts at the one after the count-th cluster, so
    // a letter with combining marks is never split. Shorter text, or a count of 0 or less, returns
    // the whole text.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    while (finder.toNextBoundary() != -1) {
        if (++seen == count)
            return text.left(finder.position());
    }
    return text;
}

} // namespace

namespace DeploySession {

namespace {

// A QPointer, so it reads null once the manager is destroyed, and shared() then builds a new one.
QPointer<QNetworkAccessManager> g_manager;

} // namespace

QNetworkAccessManager &shared()
{
    QPointer<QNetworkAccessManager> &manager = g_manager;
    if (!manager) {
        // Parented to the application object, which deletes it at shutdown.
        manager = new QNetworkAccessManager(QCoreApplication::instance());
        manager->setCookieJar(new RefusingCookieJar(manager));
        manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        // The request attributes in makeRequest make the same choices for each request on their
        // own.
        manager->setCache(nullptr);
    }
    return *manager;
}

void setShared(QNetworkAccessManager *manager)
{
    // Not owned here. If the given manager is destroyed, g_manager reads null and shared() builds
    // the default one.
    g_manager = manager;
}

std::chrono::milliseconds idleLimit()
{
    return g_idleLimit;
}

void setIdleLimit(std::chrono::milliseconds limit)
{
    g_idleLimit = limit;
}

std::chrono::milliseconds totalLimit()
{
    return g_totalLimit;
}

void setTotalLimit(std::chrono::milliseconds limit)
{
    g_totalLimit = limit;
}

} // namespace DeploySession

namespace DeployRedirectPolicy {

// Both URLs must be present and have non-empty hosts. Hosts are compared in encoded form and
// lowercased.
bool allows(const std::optional<QUrl> &from, const std::optional<QUrl> &to)
{
    if (!from || !to)
        return false;
    const QString fromHost = from->host(QUrl::FullyEncoded).toLower();
    const QString toHost = to->host(QUrl::FullyEncoded).toLower();
    if (fromHost.isEmpty() || toHost.isEmpty() || fromHost != toHost)
        return false;
    if (from->port() != to->port())
        return false;
    const QString fromScheme = from->scheme().toLower();
    const QString toScheme = to->scheme().toLower();
    // https may go only to https, http may go to http or https, and any other scheme is refused.
    if (fromScheme == QLatin1String("https"))
        return toScheme == QLatin1String("https");
    if (fromScheme == QLatin1String("http"))
        return toScheme == QLatin1String("http") || toScheme == QLatin1String("https");
    return false;
}

} // namespace DeployRedirectPolicy

// Names are compared exactly here, so an extra "accept" is appended beside "Accept". makeRequest
// then sets the later entry last, so its value is the one sent.
DeployHTTP::DeployHTTP(DeployPlatform platform, const QString &bearer, const QList<Header> &extraHeaders,
                       CancellationToken cancel)
    : m_platform(platform)
    , m_headers{{"Authorization", "Bearer " + bearer.toUtf8()}, {"Accept", "application/json"}}
    , m_cancel(std::move(cancel))
{
    // An extra matching a default overwrites it. An extra repeated within extraHeaders is appended
    // once and then overwritten by its later copy: [X:1, X:2] leaves a single X:2.
    for (const auto &extra : extraHeaders) {
        bool replaced = false;
        for (auto &header : m_headers) {
            if (header.first == extra.first) {
                header.second = extra.second;
                replaced = true;
            }
        }
        if (!replaced)
            m_headers.append(extra);
    }
}

// The body is awaited, then parse turns it into an object or array or throws invalidResponse.
QCoro::Task<QJsonValue> DeployHTTP::getJson(QUrl url) const
{
    auto task = send(std::move(url));
    const QByteArray body = co_await task;
    co_return parse(body);
}

QCoro::Task<QJsonValue> DeployHTTP::postJson(QUrl url, QJsonDocument body) const
{
    auto task = send(std::move(url), "POST", body.toJson(QJsonDocument::Compact));
    const QByteArray answer = co_await task;
    co_return parse(answer);
}

QJsonValue DeployHTTP::parse(const QByteArray &body) const
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // Anything that does not parse, or parses to neither an object nor an array, is
    // invalidResponse, an empty body among them.
    if (error.error != QJsonParseError::NoError)
        throw DeployAPIError::invalidResponse(m_platform);
    if (document.isArray())
        return document.array();
    if (document.isObject())
        return document.object();
    throw DeployAPIError::invalidResponse(m_platform);
}

QCoro::Task<QByteArray> DeployHTTP::send(QUrl url, QByteArray method, QByteArray body) const
{
    // Copies: this value may be gone once the first request is under way.
    const DeployPlatform platform = m_platform;
    const QList<Header> headers = m_headers;
    const CancellationToken cancel = m_cancel;
    const QUrl first = url;
    QUrl current = url;
    // Every method but GET sends Content-Type: application/json, even with an empty body.
    bool hasBody = method != "GET";
    // Started once per send, so the total limit covers every hop together.
    const QDeadlineTimer deadline(DeploySession::totalLimit());
    // hop counts the redirects followed so far. Once it reaches maxRedirects, a further 3xx is not
    // followed and ends as an http error.
    for (int hop = 0;; ++hop) {
        auto task = loadOnce(platform, makeRequest(current, headers, hasBody), method, body, deadline, cancel);
        const Answer answer = co_await task;
        if (answer.tooLarge)
            throw DeployAPIError::answerTooLarge(platform);
        // A redirect without Location, or one the policy refuses, is handled like any other final
        // answer.
        if (isRedirect(answer.status) && answer.location && hop < maxRedirects) {
            // Resolved against the current hop, so a relative "/next" keeps the current scheme,
            // host and port.
            const QUrl next = current.resolved(QUrl::fromEncoded(*answer.location));
            // Every hop is judged against the first request, not the previous hop.
            if (DeployRedirectPolicy::allows(first, next)) {
                // 307 and 308 keep the method and body. 301, 302 and 303 turn any other method
                // into a GET without a body, so a POST answered 302 is resent as a GET.
                const bool keepsMethod = answer.status == 307 || answer.status == 308 || method == "GET";
                if (!keepsMethod) {
                    method = "GET";
                    body.clear();
                    hasBody = false;
                }
                current = next;
                continue;
            }
        }
        if (answer.status >= 200 && answer.status <= 299)
            co_return answer.body;
        if (answer.status == 401 || answer.status == 403)
            throw DeployAPIError::unauthorized(platform);
        if (answer.status == 429) {
            const std::optional<QString> header =
                answer.retryAfter ? std::optional<QString>(QString::fromLatin1(*answer.retryAfter)) : std::nullopt;
            // Measured from the current wall clock, so an HTTP-date Retry-After becomes the
            // seconds from this moment.
            throw DeployAPIError::rateLimited(platform, retryAfterSeconds(header, QDateTime::currentDateTimeUtc()));
        }
        // Any other status, including an unfollowed 3xx, carries the platform's message when
        // errorMessage finds one.
        throw DeployAPIError::http(platform, answer.status, errorMessage(answer.body));
    }
}

std::optional<double> DeployHTTP::retryAfterSeconds(const std::optional<QString> &header, const QDateTime &now)
{
    if (!header)
        return std::nullopt;
    QString text = *header;
    // Only spaces and tabs are trimmed from either end.
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (!text.isEmpty() && blank(text.front()))
        text.remove(0, 1);
    while (!text.isEmpty() && blank(text.back()))
        text.chop(1);
    if (text.isEmpty())
        return std::nullopt;
    if (const auto number = readNumber(text)) {
        // NaN and negative values give none. "120" gives 120.0 and "-1" gives none.
        if (std::isnan(*number) || *number < 0)
            return std::nullopt;
        return *number;
    }
    const auto date = readHttpDate(text);
    if (!date)
        return std::nullopt;
    const qint64 ms = now.msecsTo(*date);
    // A date now or in the past gives 0. A date 90,500 ms ahead gives 90.5.
    return ms > 0 ? static_cast<double>(ms) / 1000.0 : 0.0;
}

std::optional<QString> DeployHTTP::errorMessage(const QByteArray &body)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    QList<QJsonValue> candidates;
    const QJsonValue errors = object.value(QStringLiteral("errors"));
    if (errors.isArray()) {
        const QJsonArray list = errors.toArray();
        // errors[0].message is a candidate only when errors is a non-empty array whose elements
        // are all objects. One non-object element drops that candidate.
        bool allObjects = !list.isEmpty();
        for (const auto &element : list)
            allObjects = allObjects && element.isObject();
        if (allObjects)
            candidates.append(list.first().toObject().value(QStringLiteral("message")));
    }
    candidates.append(object.value(QStringLiteral("message")));
    candidates.append(object.value(QStringLiteral("error")));
    // Tried in order, skipping non-strings and blank text, so {"message":" ","error":"bad token"}
    // gives "bad token".
    for (const QJsonValue &candidate : candidates) {
        if (!candidate.isString())
            continue;
        const QString text = candidate.toString().trimmed();
        if (!text.isEmpty())
            return firstCharacters(text, 200);
    }
    return std::nullopt;
}
