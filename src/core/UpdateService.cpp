/*
 * Checks a JSON update feed for a newer version of the app and reports the outcome.
 * checkForUpdates() and checkInBackground() start runCheck(), which calls fetchResult(); that
 * validates the feed address and running version, then calls download() and decodeFeed() and
 * compares versions with compareVersions(). runCheck() stores the outcome in m_lastResult, records
 * the check date in the preferences after an answer, and emits resultToPresent when the user
 * should see it. The automatic-check setting and last check date are cached from the preferences
 * and kept in step through onPreferenceChanged(). Only one check runs at a time, tracked by
 * m_isChecking; m_reportOutcome decides whether its outcome is reported.
 */
#include "core/UpdateService.h"

#include "core/AppVersion.h"
#include "core/Logging.h"
#include "platform/BoundedReply.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>

namespace {

// The service went away while a check was waiting; nobody is left to tell.
struct UpdateCheckAbandoned {
};

// A reason of "timeout" becomes "Couldn't check for updates: timeout."; a reason that already ends
// in a period gets no second one.
QString sentenceFor(const QString &reason)
{
    QString sentence = QStringLiteral("Couldn't check for updates: ") + reason;
    if (!sentence.endsWith(QLatin1Char('.')))
        sentence += QLatin1Char('.');
    return sentence;
}

bool isWebUrl(const QUrl &url)
{
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http")) &&
           !url.host().isEmpty();
}

// Leading zeros carry no value, and comparing digit strings by length first
// keeps any number of digits exact.
int compareComponents(QStringView a, QStringView b)
{
    // Stripping stops at one character, so "000" becomes "0" rather than empty.
    while (a.size() > 1 && a.front() == QLatin1Char('0'))
        a = a.mid(1);
    while (b.size() > 1 && b.front() == QLatin1Char('0'))
        b = b.mid(1);
    // For "010" against "9": after stripping, "10" is longer than "9", so the result is 1 without
    // comparing characters.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

} // namespace

UpdateCheckError::UpdateCheckError(const QString &reason)
    : UserError(sentenceFor(reason))
{}

UpdateCheckResult UpdateCheckResult::upToDate()
{
    UpdateCheckResult result;
    result.m_kind = Kind::UpToDate;
    result.m_message = QStringLiteral("Varnelo is up to date.");
    return result;
}

UpdateCheckResult UpdateCheckResult::updateAvailable(const UpdateFeedEntry &entry)
{
    UpdateCheckResult result;
    result.m_kind = Kind::UpdateAvailable;
    result.m_version = entry.version;
    result.m_downloadUrl = entry.downloadUrl;
    result.m_notes = entry.notes;
    result.m_message = QStringLiteral("Varnelo %1 is available.").arg(entry.version);
    return result;
}

UpdateCheckResult UpdateCheckResult::noUpdateSource()
{
    UpdateCheckResult result;
    result.m_kind = Kind::NoUpdateSource;
    result.m_message = QStringLiteral("No update source is configured.");
    return result;
}

// The message is used as given; from fetchResult() it is already the full sentence built by
// UpdateCheckError.
UpdateCheckResult UpdateCheckResult::failed(const QString &message)
{
    UpdateCheckResult result;
    result.m_kind = Kind::Failed;
    result.m_message = message;
    return result;
}

// The address is trimmed, so an address of only whitespace counts as no update source and
// hasUpdateSource() is false.
UpdateService::UpdateService(const QString &feedAddress, Preferences &preferences, Clock &clock,
                             const QString &currentVersion, QObject *parent)
    : QObject(parent)
    , m_feedAddress(feedAddress.trimmed())
    , m_preferences(preferences)
    , m_clock(clock)
    , m_currentVersion(currentVersion)
{
    // A missing setting means automatic checks are on; a missing date leaves an invalid QDateTime,
    // meaning no check has completed.
    m_automaticallyChecks = m_preferences.boolValue(automaticallyChecksKey).value_or(true);
    m_lastCheckDate = m_preferences.dateValue(lastCheckDateKey).value_or(QDateTime());
    // Changes written by anyone, this service included, reach the cached values only through this
    // connection.
    connect(&m_preferences, &Preferences::valueChanged, this, &UpdateService::onPreferenceChanged);
}

UpdateService::~UpdateService() = default;

QString UpdateService::configuredFeedAddress()
{
    return AppVersion::text(AppVersion::info(), QStringLiteral("VarneloUpdateFeedURL"), {});
}

bool UpdateService::automaticallyChecksForUpdates() const
{
    return m_automaticallyChecks;
}

void UpdateService::setAutomaticallyChecksForUpdates(bool enabled)
{
    // The notification comes back through the preference's change signal.
    m_preferences.setBool(automaticallyChecksKey, enabled);
}

QDateTime UpdateService::lastUpdateCheckDate() const
{
    return m_lastCheckDate;
}

// A signal is emitted only when the cached value really differs, so writing the same value again
// is silent.
void UpdateService::onPreferenceChanged(const QString &key)
{
    if (key == automaticallyChecksKey) {
        const bool enabled = m_preferences.boolValue(automaticallyChecksKey).value_or(true);
        if (enabled != m_automaticallyChecks) {
            m_automaticallyChecks = enabled;
            Q_EMIT automaticallyChecksForUpdatesChanged();
        }
    } else if (key == lastCheckDateKey) {
        const QDateTime date = m_preferences.dateValue(lastCheckDateKey).value_or(QDateTime());
        if (date != m_lastCheckDate) {
            m_lastCheckDate = date;
            Q_EMIT lastUpdateCheckDateChanged();
        }
    }
}

void UpdateService::setChecking(bool checking)
{
    if (m_isChecking == checking)
        return;
    m_isChecking = checking;
    Q_EMIT isCheckingChanged();
}

void UpdateService::checkForUpdates()
{
    // A second request while a check runs starts nothing; it only makes the running check report
    // its outcome when it ends.
    if (m_isChecking) {
        m_reportOutcome = true;
        return;
    }
    runCheck(true);
}

void UpdateService::checkInBackground()
{
    if (!m_automaticallyChecks || m_isChecking)
        return;
    runCheck(false);
}

// Started only from checkForUpdates() and checkInBackground(), never while another runs.
QCoro::Task<> UpdateService::runCheck(bool userInitiated)
{
    // The service may be destroyed while the coroutine is suspended, so every later member access
    // goes through this guard.
    QPointer<UpdateService> self(this);
    // A background check starts with reporting off; checkForUpdates() may turn it on while this
    // check is awaiting.
    m_reportOutcome = userInitiated;
    setChecking(true);
    UpdateCheckResult result;
    {
        // Clears isChecking on every way out of this block, including an abandoned check, and
        // before resultToPresent is emitted.
        const auto clearBusy = qScopeGuard([self] {
            if (self)
                self->setChecking(false);
        });
        try {
            result = co_await fetchResult();
        } catch (const UpdateCheckAbandoned &) {
            co_return;
        }
        if (!self)
            co_return;

        switch (result.kind()) {
        case UpdateCheckResult::Kind::UpToDate:
        case UpdateCheckResult::Kind::UpdateAvailable:
            qCInfo(lcUpdateService).noquote() << result.message();
            // Only a check that got an answer counts as done.
            m_preferences.setDate(lastCheckDateKey, m_clock.now());
            break;
        case UpdateCheckResult::Kind::Failed:
            qCWarning(lcUpdateService).noquote() << result.message();
            break;
        case UpdateCheckResult::Kind::NoUpdateSource:
        case UpdateCheckResult::Kind::NotChecked:
            break;
        }
        // The whole result is compared, message included, so repeating the same outcome does not
        // emit lastResultChanged.
        if (result != m_lastResult) {
            m_lastResult = result;
            Q_EMIT lastResultChanged();
        }
    }
    // A handler of isCheckingChanged may have destroyed the service.
    if (!self)
        co_return;
    // m_reportOutcome is read only now, so a user request that arrived during the check is
    // honoured.
    if (m_reportOutcome || result.kind() == UpdateCheckResult::Kind::UpdateAvailable)
        Q_EMIT resultToPresent(result);
}

QCoro::Task<UpdateCheckResult> UpdateService::fetchResult()
{
    // No feed address: the check ends without touching the network.
    if (m_feedAddress.isEmpty())
        co_return UpdateCheckResult::noUpdateSource();
    try {
        const QUrl feedUrl(m_feedAddress, QUrl::StrictMode);
        if (!feedUrl.isValid() || feedUrl.isRelative())
            throw UpdateCheckError(QStringLiteral("the update feed address is not valid"));
        if (!isAllowedFeedUrl(feedUrl))
            throw UpdateCheckError(QStringLiteral("the update feed address must use https"));
        // Checked before downloading because compareVersions() requires both sides to be version
        // numbers.
        if (!isVersionNumber(m_currentVersion))
            throw UpdateCheckError(QStringLiteral("the running version of Varnelo is unknown"));

        const QByteArray body = co_await download(feedUrl);
        const UpdateFeedEntry entry = decodeFeed(body);
        // Only a strictly newer feed version counts; an equal or older one is reported as up to
        // date.
        if (compareVersions(entry.version, m_currentVersion) > 0)
            co_return UpdateCheckResult::updateAvailable(entry);
        co_return UpdateCheckResult::upToDate();
    } catch (const UpdateCheckError &error) {
        // Only UpdateCheckError becomes a failed result; UpdateCheckAbandoned passes through to
        // runCheck().
        co_return UpdateCheckResult::failed(error.message());
    }
}

QCoro::Task<QByteArray> UpdateService::download(QUrl url)
{
    QPointer<UpdateService> self(this);
    QNetworkRequest request(url);
    // Every hop of a redirect must meet the same rule as the feed address itself.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setRawHeader("Accept", "application/json");

    // Made on the first check: most launches have no feed to ask, or ask it much later.
    if (!m_network)
        m_network = std::make_unique<QNetworkAccessManager>();
    // Held weakly so that a reply deleted while the coroutine waits is seen as null.
    const QPointer<QNetworkReply> reply = m_network->get(request);
    const std::shared_ptr<const BoundedReply::Body> body = BoundedReply::read(reply, feedByteLimit);
    // Shared so the redirect handler can set it and this coroutine can read it after the reply
    // finishes.
    auto unsafeRedirect = std::make_shared<bool>(false);
    // An allowed hop is let through by emitting redirectAllowed; any other ends the reply at once.
    connect(reply, &QNetworkReply::redirected, reply, [reply, unsafeRedirect](const QUrl &target) {
        if (isAllowedFeedUrl(target)) {
            Q_EMIT reply->redirectAllowed();
        } else {
            *unsafeRedirect = true;
            reply->abort();
        }
    });
    // Lives in the coroutine frame; if it fires first it aborts the reply.
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, reply, &QNetworkReply::abort);
    limit.start(m_timeout);

    co_await reply.get();

    // If either the service or the reply is gone, there is nobody to report to.
    if (!self || !reply)
        throw UpdateCheckAbandoned{};
    // From here on the reply is released on every exit, thrown errors included.
    const auto release = qScopeGuard([reply] { reply->deleteLater(); });
    // A single-shot timer that is no longer active has fired, so a cancel with the timer still
    // running, such as a refused redirect, is not counted as a timeout.
    const bool timedOut = !limit.isActive() && reply->error() == QNetworkReply::OperationCanceledError;
    limit.stop();

    if (*unsafeRedirect)
        throw UpdateCheckError(QStringLiteral("the update feed redirected to an address that does not use https"));
    if (body->exceeded)
        throw UpdateCheckError(QStringLiteral("the update feed is larger than 1 MB"));
    if (timedOut) {
        throw UpdateCheckError(QStringLiteral("the update server did not answer within %1 seconds")
                                   .arg(std::chrono::duration_cast<std::chrono::seconds>(m_timeout).count()));
    }
    // After a redirect the status is the last answer's, so an error on a later hop
    // (a host that cannot be reached) is told by the network error, not by a 3xx.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const auto statusError = [status] {
        return UpdateCheckError(QStringLiteral("the update server answered with HTTP status %1").arg(status));
    };
    // A 404, for example, is reported by its status even though the reply also carries a network
    // error.
    if (status >= 400)
        throw statusError();
    // Failures without an HTTP answer (status 0), such as an unreachable host, use Qt's error
    // text.
    if (reply->error() != QNetworkReply::NoError)
        throw UpdateCheckError(reply->errorString());
    // Whatever is left outside 2xx, such as a 304 with no network error, is reported by its
    // status.
    if (status < 200 || status > 299)
        throw statusError();
    co_return body->bytes;
}

UpdateFeedEntry UpdateService::decodeFeed(const QByteArray &json)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // A valid document whose top level is an array is rejected as well.
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        throw UpdateCheckError(QStringLiteral("the update feed is not a valid JSON object"));
    const QJsonObject object = document.object();

    const QJsonValue version = object.value(QLatin1String("version"));
    // The version must be a JSON string: the number 1.2 is rejected even though its text would
    // match.
    if (!version.isString() || !isVersionNumber(version.toString()))
        throw UpdateCheckError(QStringLiteral("the update feed has no valid version number"));

    const QJsonValue address = object.value(QLatin1String("url"));
    const QUrl downloadUrl = address.isString() ? QUrl(address.toString(), QUrl::StrictMode) : QUrl();
    if (!isWebUrl(downloadUrl))
        throw UpdateCheckError(QStringLiteral("the update feed has no valid http or https download address"));

    const QJsonValue notes = object.value(QLatin1String("notes"));
    // An absent or null "notes" is accepted and becomes an empty string through toString().
    if (!notes.isUndefined() && !notes.isNull() && !notes.isString())
        throw UpdateCheckError(QStringLiteral("the update feed's release notes are not text"));

    return {version.toString(), downloadUrl, notes.toString()};
}

bool UpdateService::isAllowedFeedUrl(const QUrl &url)
{
    if (!isWebUrl(url))
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    const QString host = url.host();
    // Plain http is allowed only for these two loopback host names; any other host needs https.
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost");
}

bool UpdateService::isVersionNumber(const QString &version)
{
    // "1.2.10" matches; "1.", ".1" and "1.2-beta" do not.
    static const QRegularExpression pattern(QStringLiteral("^[0-9]+(\\.[0-9]+)*$"));
    return pattern.match(version).hasMatch();
}

int UpdateService::compareVersions(const QString &a, const QString &b)
{
    Q_ASSERT(isVersionNumber(a) && isVersionNumber(b));
    const QStringList left = a.split(QLatin1Char('.'));
    const QStringList right = b.split(QLatin1Char('.'));
    static const QString zero = QStringLiteral("0");
    // The shorter version is padded with "0" components: "1.2" against "1.2.0" gives 0, and
    // "1.2.10" against "1.2.9" gives 1 because "10" is longer than "9".
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const int order = compareComponents(i < left.size() ? left.at(i) : zero, i < right.size() ? right.at(i) : zero);
        if (order != 0)
            return order < 0 ? -1 : 1;
    }
    return 0;
}
