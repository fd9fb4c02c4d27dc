/*
 * Runs deployment watching: it keeps each platform's token, polls every configured platform on a
 * loop, holds a status per platform, announces finished deployments and new live releases, and
 * drives the history list. Tokens are read from the keychain on a one-thread pool into
 * m_tokenCache, and clientFor combines a cached token with the field preference into a client. A
 * loop pass calls refresh, which allows one Pass at a time; performRefresh starts a pollChild per
 * due platform, and apply folds each result into m_statuses and the flashes. m_generation, raised
 * on every reset or new configuration, lets late polls, completions and tests discard their
 * results; m_loop does the same for the timer chain. The views' lists and subtitle are recomputed
 * from the statuses on each call.
 */
#include "deploys/DeployWatchState.h"

#include "core/ChangeNotifications.h"
#include "core/KeychainStore.h"
#include "deploys/CoolifyAddress.h"
#include "deploys/DeployAPIError.h"
#include "deploys/DeployBackoff.h"
#include "deploys/Logging.h"
#include "platform/Clock.h"
#include "platform/LocalNotifications.h"
#include "platform/Preferences.h"

#include <QCoroFuture>
#include <QPointer>
#include <QScopeGuard>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace {

// The loop sleeps this long after each pass ends.
constexpr qint64 passGapMs = 15'000;
// A pill's flash lasts this long after the latest completion combined into it.
constexpr qint64 flashMs = 4'000;
// A history loaded less than a minute ago is not reloaded when a view opens, unless it has been
// marked outdated.
constexpr qint64 historyFreshMs = 60'000;
// A poll result younger than this answers a connection test.
constexpr qint64 testReuseMs = 5'000;

// Converts seconds to milliseconds, rounded to the nearest one: 1.5 s gives now + 1500 ms, and
// 0.0004 s gives now.
QDateTime afterSeconds(const QDateTime &now, double seconds)
{
    return now.addMSecs(static_cast<qint64>(std::llround(seconds * 1000.0)));
}

} // namespace

// The enabled and history-expanded states start from preferences and default to off. The history's
// callback sends its rate-limit refusals to backOffHistory, so a refused history request also
// delays that platform's polls.
DeployWatchState::DeployWatchState(Preferences &preferences, KeychainStore &keychain, LocalNotifications &notifications,
                                   ChangeNotifications &changes, Clock &clock, const DeployClientFactory &clients,
                                   UrlOpener openUrl, QObject *parent)
    : DeployWatching(parent)
    , m_preferences(preferences)
    , m_keychain(keychain)
    , m_notifications(notifications)
    , m_changes(changes)
    , m_clock(clock)
    , m_clients(clients)
    , m_openUrl(std::move(openUrl))
    , m_isEnabled(preferences.boolValue(enabledKey).value_or(false))
    , m_isHistoryExpanded(preferences.boolValue(historyExpandedKey).value_or(false))
    , m_history(clock,
                [this](DeployPlatform platform, const DeployAPIError &error) { backOffHistory(platform, error); })
{
    connect(&m_history, &DeployHistory::changed, this, &DeployWatchState::historyChanged);
    connect(&m_history, &DeployHistory::isLoadingChanged, this, &DeployWatchState::isLoadingHistoryChanged);
    // The switch tile hears of every change of the summary or of isEnabled.
    connect(this, &DeployWatchState::deploysChanged, this, &DeployWatching::changed);
    connect(this, &DeployWatchState::isEnabledChanged, this, &DeployWatching::changed);
    // With one thread, keychain reads run one after another and never in parallel.
    m_keychainThread.setMaxThreadCount(1);
}

DeployWatchState::~DeployWatchState()
{
    // Cancels the running pass and the history load. It then blocks until any keychain read on the
    // pool has finished, because that read uses a raw pointer to m_keychain.
    if (m_refreshPass)
        m_refreshPass->cancel.cancel();
    m_history.cancel();
    m_keychainThread.waitForDone();
}

// ---- On/off, configuration and tokens --------------------------------------------------

void DeployWatchState::setEnabled(bool enabled)
{
    // Everything below runs even when the value is unchanged, so setting it to true again still
    // resets the statuses and flashes and restarts the loop.
    const bool changed = m_isEnabled != enabled;
    m_isEnabled = enabled;
    m_preferences.setBool(enabledKey, enabled);
    // The reset comes first, so a new loop starts from empty statuses, and turning watching off
    // drops the old results.
    resetWatchState();
    if (!enabled) {
        stopPolling();
    } else {
        // Asked every time watching comes on; the answer is not awaited, and a refusal
        // only means the notices are not shown.
        auto ask = m_notifications.requestAuthorization();
        Q_UNUSED(ask);
        startPolling();
    }
    // Observers hear of the change only once the state is reset and the loop runs: a view
    // that asks for the history when watching comes on must not have its load cancelled by
    // the reset that follows.
    if (changed)
        Q_EMIT isEnabledChanged();
    Q_EMIT deploysChanged();
    postChange();
}

// A platform counts only when clientFor yields a client, which needs a cached token. Every derived
// view calls this, so each call may start keychain reads for uncached platforms, which stay out of
// the list until their read lands.
QList<DeployPlatform> DeployWatchState::configuredPlatforms()
{
    QList<DeployPlatform> platforms;
    for (DeployPlatform platform : DeployPlatforms::all()) {
        if (clientFor(platform))
            platforms.append(platform);
    }
    return platforms;
}

std::shared_ptr<const DeployClient> DeployWatchState::clientFor(DeployPlatform platform)
{
    // With no token, or with a null client from makeClient, the platform is treated as not
    // configured.
    const auto stored = token(platform);
    if (!stored)
        return nullptr;
    return m_clients.makeClient(platform, *stored, fieldValue(platform));
}

std::optional<QString> DeployWatchState::fieldValue(DeployPlatform platform) const
{
    const auto key = DeployPlatforms::fieldDefaultsKey(platform);
    if (!key)
        return std::nullopt;
    return m_preferences.stringValue(*key);
}

std::optional<QString> DeployWatchState::token(DeployPlatform platform)
{
    // A cached none (no token saved) is answered as well, so a missing token is not read again
    // until setCachedToken changes it.
    const auto cached = m_tokenCache.constFind(platform);
    if (cached != m_tokenCache.cend())
        return *cached;
    const auto backoff = m_keychainBackoff.constFind(platform);
    // Within a back-off window after a failed read, the answer is none and the keychain is not
    // asked.
    if (backoff != m_keychainBackoff.cend() && backoff->until > m_clock.now())
        return std::nullopt;
    // Otherwise the answer is none for now and the cache fills in the background; a second call
    // while a read runs is ignored by startTokenRead.
    startTokenRead(platform);
    return std::nullopt;
}

// The keychain may block (a locked keyring, a slow service), so it is read on the thread
// pool; the result lands in the cache, and a failure backs off, so the keychain is
// asked at most once per back-off period however often the views redraw.
void DeployWatchState::startTokenRead(DeployPlatform platform)
{
    if (m_tokenReads.contains(platform))
        return;
    // loadToken awaits done; the scope guard in the coroutine completes it on every exit.
    auto done = std::make_shared<Completion>();
    m_tokenReads.insert(platform, done);
    // The epoch at the start of the read. setCachedToken raises it, so a read overtaken by a save
    // or a removal discards its result.
    const quint64 epoch = m_tokenEpoch.value(platform);
    QPointer<DeployWatchState> self(this);
    KeychainStore *keychain = &m_keychain;
    QThreadPool *pool = &m_keychainThread;
    const QString account = DeployPlatforms::tokenAccount(platform);
    // The coroutine lambda is invoked at once and receives everything as parameters rather than
    // captures, so the values live in the coroutine frame after this function returns.
    [](QPointer<DeployWatchState> self, KeychainStore *keychain, QThreadPool *pool, QString account,
       DeployPlatform platform, quint64 epoch, std::shared_ptr<Completion> done) -> QCoro::Task<> {
        using Read = std::variant<std::optional<QString>, std::exception_ptr>;
        // Any exception from read is caught on the pool thread and carried back inside the
        // variant, so none crosses threads.
        QFuture<Read> future = QtConcurrent::run(pool, [keychain, account]() -> Read {
            try {
                return keychain->read(account);
            } catch (...) {
                return std::current_exception();
            }
        });
        const Read read = co_await future;
        // The guard is created after the await, so waiters wake even when the object is gone or
        // the result is discarded.
        const auto finish = qScopeGuard([done] { done->complete(); });
        if (!self)
            co_return;
        // The entry is removed before the epoch check, so a later token() call can start a fresh
        // read.
        self->m_tokenReads.remove(platform);
        // A token set meanwhile is newer than what this read found.
        if (self->m_tokenEpoch.value(platform) != epoch)
            co_return;
        if (const auto *value = std::get_if<std::optional<QString>>(&read)) {
            // Even a none is cached. Clearing the back-off and the logged failure means a later
            // failure is logged again and gets a fresh back-off count.
            self->m_tokenCache.insert(platform, *value);
            self->m_keychainBackoff.remove(platform);
            self->m_loggedKeychainFailure.clear();
            // Only a found token changes what is configured. Views are told, and when watching is
            // on an unforced refresh runs, which polls the platform unless its minimum gap has not
            // yet passed.
            if (value->has_value()) {
                Q_EMIT self->deploysChanged();
                if (self->m_isEnabled) {
                    auto pass = self->refresh(false);
                    Q_UNUSED(pass);
                }
            }
            co_return;
        }
        const std::exception_ptr error = std::get<std::exception_ptr>(read);
        const QString failure = describeDeployFailure(error);
        // A failure is logged only when its text differs from the last one logged, for any
        // platform, so a keychain that keeps failing the same way logs once.
        if (failure != self->m_loggedKeychainFailure) {
            self->m_loggedKeychainFailure = failure;
            qCCritical(lcDeploys).noquote() << QStringLiteral("Keychain read for %1 failed: %2")
                                                   .arg(DeployPlatforms::storedValue(platform), failure);
        }
        // One more than the failure count stored with this platform's last back-off.
        const qint64 failures = self->m_keychainBackoff.value(platform).failures + 1;
        std::optional<double> delay;
        // Rethrown only to reach the typed exception. A non-std exception, or a none from
        // keychainDelay, stores no new back-off.
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &e) {
            delay = DeployBackoff::keychainDelay(e, failures);
        } catch (...) {
        }
        if (delay)
            self->m_keychainBackoff.insert(platform, {failures, afterSeconds(self->m_clock.now(), *delay)});
    }(self, keychain, pool, account, platform, epoch, done);
}

QCoro::Task<std::optional<QString>> DeployWatchState::loadToken(DeployPlatform platform)
{
    QPointer<DeployWatchState> self(this);
    const auto known = token(platform);
    if (known || !m_tokenReads.contains(platform))
        co_return known;
    const auto reading = m_tokenReads.value(platform);
    co_await reading->wait();
    if (!self)
        co_return std::nullopt;
    const auto cached = m_tokenCache.constFind(platform);
    if (cached == m_tokenCache.cend())
        co_return std::nullopt;
    co_return *cached;
}

// Validation comes before any write, so a too-long token or field, or an exception from
// validatedBaseUrl, leaves the keychain and preferences unchanged.
void DeployWatchState::saveConfiguration(DeployPlatform platform, const QString &field, const QString &token)
{
    // Refused whole rather than kept in part: a cut token or address only fails later,
    // with nothing to say why.
    if (token.trimmed().size() > DeployPlatforms::tokenLimit)
        throw UserError(QStringLiteral("The token is too long (over %1 characters).").arg(DeployPlatforms::tokenLimit));
    // The field limit applies only to platforms that have a field; both limits count characters
    // after trimming.
    if (const auto described = DeployPlatforms::field(platform);
        described && field.trimmed().size() > DeployPlatforms::fieldLimit)
        throw UserError(QStringLiteral("%1 is too long (over %2 characters).")
                            .arg(described->label)
                            .arg(DeployPlatforms::fieldLimit));
    QString value = field.trimmed();
    // The coolify address is stored in its validated, fully encoded form.
    if (platform == DeployPlatform::coolify)
        value = CoolifyAddress::validatedBaseUrl(value).toString(QUrl::FullyEncoded);
    const QString trimmedToken = token.trimmed();
    // An empty token keeps the one already saved, so the field can be changed on its own.
    if (!trimmedToken.isEmpty()) {
        m_keychain.save(trimmedToken, DeployPlatforms::tokenAccount(platform));
        setCachedToken(trimmedToken, platform);
    }
    if (const auto key = DeployPlatforms::fieldDefaultsKey(platform)) {
        // An empty field removes its preference instead of storing an empty string.
        if (value.isEmpty())
            m_preferences.remove(*key);
        else
            m_preferences.setString(*key, value);
    }
    // Restarts even when only the field changed, because the client is built from both the token
    // and the field.
    restartForNewConfiguration(platform);
}

void DeployWatchState::removeToken(DeployPlatform platform)
{
    // The cache is set to a known none, so token() does not read the keychain again for this
    // platform.
    m_keychain.remove(DeployPlatforms::tokenAccount(platform));
    setCachedToken(std::nullopt, platform);
    restartForNewConfiguration(platform);
}

void DeployWatchState::setCachedToken(const std::optional<QString> &token, DeployPlatform platform)
{
    m_tokenCache.insert(platform, token);
    m_keychainBackoff.remove(platform);
    // Raising the epoch makes any read in flight for this platform discard its result;
    // m_tokenRevision rises on every token change of any platform.
    m_tokenEpoch[platform] += 1;
    m_tokenRevision += 1;
    Q_EMIT deploysChanged();
}

void DeployWatchState::restartForNewConfiguration(DeployPlatform platform)
{
    // Raising the generation makes polls, completions and tests started under the old
    // configuration drop their results. Only this platform's status and flash are removed; the
    // others keep theirs, but the history resets for all platforms.
    m_generation += 1;
    cancelRefresh();
    m_statuses.remove(platform);
    clearFlash(platform);
    m_history.reset();
    Q_EMIT deploysChanged();
    postChange();
    // startPolling stops the current loop and runs a pass at once, so the new configuration is
    // polled without waiting for the timer.
    if (m_isEnabled)
        startPolling();
    // Reloads the history only when it is visible; otherwise it is marked outdated.
    historyIsOutdated();
}

void DeployWatchState::resetWatchState()
{
    m_generation += 1;
    cancelRefresh();
    m_statuses.clear();
    // flashesChanged is sent only if a flash existed. With the expiry entries gone, a timer that
    // still fires finds no entry and does nothing.
    const bool hadFlashes = !m_flashes.isEmpty();
    m_flashExpiry.clear();
    m_flashes.clear();
    if (hadFlashes)
        Q_EMIT flashesChanged();
    m_history.reset();
}

void DeployWatchState::cancelRefresh()
{
    // Cancels the pass and forgets it, so the next refresh starts a new pass instead of waiting on
    // the cancelled one. The cancelled pass still completes its done once its polls end.
    if (!m_refreshPass)
        return;
    m_refreshPass->cancel.cancel();
    m_refreshPass.reset();
}

void DeployWatchState::postChange()
{
    m_changes.postDeploysDidChange();
}

// ---- The poll loop ------------------------------------------------------------------------

void DeployWatchState::startPolling()
{
    // Stopping first raises m_loop, so only one loop chain stays live: an older pass or timer sees
    // a different loop number and ends.
    stopPolling();
    const quint64 loop = m_loop;
    auto pass = runLoopPass(loop);
    Q_UNUSED(pass);
}

void DeployWatchState::stopPolling()
{
    // The increment ends the running chain, and the timer reset drops a pending next pass.
    m_loop += 1;
    m_loopPassRunning = false;
    m_pollTimer.reset();
}

QCoro::Task<> DeployWatchState::runLoopPass(quint64 loop)
{
    QPointer<DeployWatchState> self(this);
    m_loopPassRunning = true;
    // A loop pass is unforced, so it joins a refresh already running rather than starting a second
    // one.
    auto task = refresh(false);
    co_await task;
    if (!self)
        co_return;
    // A loop stopped or restarted while this pass ran schedules nothing more.
    if (m_loop != loop)
        co_return;
    m_loopPassRunning = false;
    scheduleNextPass(loop);
}

void DeployWatchState::scheduleNextPass(quint64 loop)
{
    // 15 s after the pass ended, not at a fixed rate.
    m_pollTimer = m_clock.makeOneShot();
    // The handler checks the loop number as well, in case the loop changed before the timer fired.
    connect(m_pollTimer.get(), &OneShotTimer::fired, this, [this, loop] {
        if (m_loop != loop)
            return;
        m_pollTimer.reset();
        auto pass = runLoopPass(loop);
        Q_UNUSED(pass);
    });
    m_pollTimer->start(m_clock.now().addMSecs(passGapMs));
}

QCoro::Task<> DeployWatchState::refresh(bool force)
{
    QPointer<DeployWatchState> self(this);
    // Only one pass runs at a time. A caller that finds a pass waits for it, and then an unforced
    // caller, or a forced one whose awaited pass was forced too, returns. A forced caller behind
    // an unforced pass loops and starts its own pass once none runs; for example, checkNow during
    // a loop pass waits for that pass and then forces a second one.
    while (m_refreshPass) {
        const std::shared_ptr<Pass> running = m_refreshPass;
        const bool runningIsForced = running->forced;
        co_await running->done->wait();
        if (!self)
            co_return;
        if (!force || runningIsForced)
            co_return;
    }
    auto pass = std::make_shared<Pass>();
    pass->forced = force;
    m_refreshPass = pass;
    auto task = performRefresh(force, pass);
    co_await task;
    if (!self)
        co_return;
    // Cleared only if it is still this pass, since a cancelRefresh and a newer pass may have
    // replaced it meanwhile.
    if (m_refreshPass == pass)
        m_refreshPass.reset();
}

QCoro::Task<> DeployWatchState::performRefresh(bool force, std::shared_ptr<Pass> pass)
{
    // done completes on every exit, including the early return when nothing is due, so waiters
    // never hang.
    const auto finish = qScopeGuard([pass] { pass->done->complete(); });
    // Each child compares against this snapshot to tell whether the state was reset while it ran.
    const qint64 generation = m_generation;
    const QDateTime now = m_clock.now();
    QList<std::pair<DeployPlatform, std::shared_ptr<const DeployClient>>> due;
    for (DeployPlatform platform : configuredPlatforms()) {
        auto client = clientFor(platform);
        if (!client)
            continue;
        const auto status = m_statuses.constFind(platform);
        // A platform in back-off is skipped. A forced check polls it anyway, unless the back-off
        // is for rate limiting.
        if (status != m_statuses.cend() && status->retryAfter && *status->retryAfter > now) {
            if (force && status->failure != DeployFailureKind::rateLimited)
                due.append({platform, client});
            continue;
        }
        // An unforced pass skips a platform polled within its minimum gap; a forced pass ignores
        // the gap. For example, with a 30 s interval (a 29 s gap), a platform polled 16 s ago is
        // skipped by the next loop pass and polled by the one after.
        if (!force && status != m_statuses.cend() && status->lastPolled &&
            status->lastPolled->msecsTo(now) < static_cast<qint64>(DeployPlatforms::minimumGap(platform) * 1000))
            continue;
        due.append({platform, client});
    }
    if (due.isEmpty())
        co_return;
    // A shared countdown: each child decrements it on exit, and the last one completes allDone, so
    // the pass ends when every poll has ended, whether it failed or not.
    auto remaining = std::make_shared<int>(static_cast<int>(due.size()));
    auto allDone = std::make_shared<Completion>();
    for (const auto &[platform, client] : due) {
        // Children are started but not awaited one by one, so the platforms are polled at the same
        // time.
        auto child = pollChild(platform, client, generation, pass->cancel.token(), remaining, allDone);
        Q_UNUSED(child);
    }
    co_await allDone->wait();
}

QCoro::Task<> DeployWatchState::pollChild(DeployPlatform platform, std::shared_ptr<const DeployClient> client,
                                          qint64 generation, CancellationToken cancel, std::shared_ptr<int> remaining,
                                          std::shared_ptr<Completion> allDone)
{
    QPointer<DeployWatchState> self(this);
    const auto countDown = qScopeGuard([remaining, allDone] {
        if (--*remaining == 0)
            allDone->complete();
    });
    auto task = poll(client, cancel);
    const PollResult result = co_await task;
    // Watching switched off, or the state reset or restarted, while this poll ran.
    if (!self || !m_isEnabled || m_generation != generation)
        co_return;
    apply(result, platform, client);
}

QCoro::Task<DeployWatchState::PollResult> DeployWatchState::poll(std::shared_ptr<const DeployClient> client,
                                                                 CancellationToken cancel)
{
    // Both calls are under way at once.
    auto deploymentsTask = client->activeDeployments(cancel);
    auto releasesTask = client->liveReleases(cancel);
    // Each half starts as an empty exception_ptr and is replaced by its list or by the caught
    // exception, so one failing call does not lose the other call's result.
    PollResult result{std::exception_ptr(), std::exception_ptr()};
    try {
        QList<Deployment> deployments = co_await deploymentsTask;
        result.deployments = std::move(deployments);
    } catch (...) {
        result.deployments = std::current_exception();
    }
    try {
        QList<LiveRelease> releases = co_await releasesTask;
        result.releases = std::move(releases);
    } catch (...) {
        result.releases = std::current_exception();
    }
    co_return result;
}

void DeployWatchState::apply(const PollResult &result, DeployPlatform platform,
                             const std::shared_ptr<const DeployClient> &client)
{
    // Works on a copy of the status that is written back at the end; value() gives a new default
    // status for a first poll.
    DeployPlatformStatus status = m_statuses.value(platform);
    const QDateTime now = m_clock.now();
    status.lastPolled = now;
    QList<Deployment> finished;
    if (const auto *error = std::get_if<std::exception_ptr>(&result.deployments)) {
        // A cancelled poll changes nothing, not even lastPolled, because the copy is never stored.
        if (isDeployCancellation(*error))
            return;
        status.error = describeDeployFailure(*error);
        std::optional<double> delay;
        try {
            std::rethrow_exception(*error);
        } catch (const DeployAPIError &api) {
            // Unauthorised and rate-limited API errors keep their kind; every other API error
            // counts as unreachable.
            status.failure = api.kind() == DeployAPIError::Kind::unauthorized  ? DeployFailureKind::unauthorized
                             : api.kind() == DeployAPIError::Kind::rateLimited ? DeployFailureKind::rateLimited
                                                                               : DeployFailureKind::unreachable;
            delay = DeployBackoff::delay(api, status.failures + 1, DeployPlatforms::pollInterval(platform));
        } catch (const std::exception &other) {
            status.failure = DeployFailureKind::unreachable;
            delay = DeployBackoff::delay(other, status.failures + 1, DeployPlatforms::pollInterval(platform));
        } catch (...) {
            // A non-std exception gets no delay: the error is shown, but no back-off is set and
            // the failure count stays the same.
            status.failure = DeployFailureKind::unreachable;
        }
        // hasLoaded is set on failure too, so the subtitle stops saying it is checking once a
        // platform has answered either way.
        status.hasLoaded = true;
        // failures counts consecutive failures that led to a back-off. For example, a second such
        // failure passes 2 to delay and sets retryAfter to now plus that many seconds.
        if (delay) {
            status.failures += 1;
            status.retryAfter = afterSeconds(now, *delay);
            qCInfo(lcDeploys).noquote() << QStringLiteral("Backing off %1 for %2s after %3 failure(s)")
                                               .arg(DeployPlatforms::storedValue(platform))
                                               .arg(static_cast<qint64>(*delay))
                                               .arg(status.failures);
        }
    } else {
        const auto &current = std::get<QList<Deployment>>(result.deployments);
        // Before the first load there is no earlier list to compare, so nothing counts as
        // finished. After a failed poll, the last good list is the one compared.
        if (status.hasLoaded)
            finished = finishedDeployments(status.deployments, current);
        status.deployments = current;
        status.error.reset();
        status.failure.reset();
        status.retryAfter.reset();
        status.failures = 0;
        status.hasLoaded = true;
        // Each deployment that left the active list has its outcome looked up and announced in the
        // background, tagged with the current generation.
        for (const Deployment &deployment : std::as_const(finished)) {
            auto task = completeDeployment(deployment, client, m_generation);
            Q_UNUSED(task);
        }
    }
    // Releases are applied after the deployments, so an error already set by the deployments poll
    // takes priority over a release error.
    applyReleases(result.releases, status);
    m_statuses.insert(platform, status);
    Q_EMIT deploysChanged();
    postChange();
}

// ---- Derived views --------------------------------------------------------------------------

QList<Deployment> DeployWatchState::deployments()
{
    QList<Deployment> all;
    // Only configured platforms count, so removing a token hides that platform's old status at
    // once.
    for (DeployPlatform platform : configuredPlatforms()) {
        const auto status = m_statuses.constFind(platform);
        if (status != m_statuses.cend())
            all.append(status->deployments);
    }
    // Oldest first; undated last.
    std::stable_sort(all.begin(), all.end(), [](const Deployment &a, const Deployment &b) {
        if (!a.createdAt)
            return false;
        if (!b.createdAt)
            return true;
        return *a.createdAt < *b.createdAt;
    });
    return all;
}

QList<std::pair<DeployPlatform, QString>> DeployWatchState::errors()
{
    QList<std::pair<DeployPlatform, QString>> lines;
    for (DeployPlatform platform : configuredPlatforms()) {
        const auto status = m_statuses.constFind(platform);
        if (status != m_statuses.cend() && status->error)
            lines.append({platform, *status->error});
    }
    return lines;
}

QList<std::pair<DeployPlatform, DeployFailureKind>> DeployWatchState::failures()
{
    QList<std::pair<DeployPlatform, DeployFailureKind>> list;
    for (DeployPlatform platform : configuredPlatforms()) {
        const auto status = m_statuses.constFind(platform);
        if (status != m_statuses.cend() && status->failure)
            list.append({platform, *status->failure});
    }
    return list;
}

// True as soon as any one configured platform has answered, whether it succeeded or failed.
bool DeployWatchState::hasLoaded()
{
    for (DeployPlatform platform : configuredPlatforms()) {
        const auto status = m_statuses.constFind(platform);
        if (status != m_statuses.cend() && status->hasLoaded)
            return true;
    }
    return false;
}

QString DeployWatchState::subtitle() const
{
    // Reading tokens may start a keychain read, which changes no observable state.
    auto *self = const_cast<DeployWatchState *>(this);
    // Checked in order: off, nothing configured, running count, failures, still loading, idle. For
    // example, two configured platforms that have loaded, with nothing running or failing, give
    // "Idle · 2 platforms".
    if (!m_isEnabled)
        return QStringLiteral("Watch deploys");
    const QList<DeployPlatform> configured = self->configuredPlatforms();
    if (configured.isEmpty())
        return QStringLiteral("Set up in Settings");
    // Counts every active deployment, queued ones included.
    const qsizetype running = self->deployments().size();
    if (running == 1)
        return QStringLiteral("1 deploying");
    if (running > 1)
        return QStringLiteral("%1 deploying").arg(running);
    if (const auto failing = failureSubtitle(self->failures()))
        return *failing;
    if (!self->hasLoaded())
        return QStringLiteral("Checking\u2026");
    if (configured.size() == 1)
        return QStringLiteral("Idle \u00b7 ") + DeployPlatforms::displayName(configured.first());
    return QStringLiteral("Idle \u00b7 %1 platforms").arg(configured.size());
}

std::optional<QString>
DeployWatchState::failureSubtitle(const QList<std::pair<DeployPlatform, DeployFailureKind>> &failures)
{
    if (failures.isEmpty())
        return std::nullopt;
    // Several failing platforms are counted rather than named.
    if (failures.size() > 1)
        return QStringLiteral("%1 platforms failing").arg(failures.size());
    const QString name = DeployPlatforms::displayName(failures.first().first);
    switch (failures.first().second) {
    case DeployFailureKind::unauthorized:
        return name + QStringLiteral(" rejected its token");
    case DeployFailureKind::rateLimited:
        return name + QStringLiteral(" is rate limiting");
    case DeployFailureKind::unreachable:
        return QStringLiteral("Can't reach ") + name;
    }
    return std::nullopt;
}

QVariantList DeployWatchState::deploymentRows()
{
    QVariantList rows;
    for (const Deployment &deployment : deployments())
        rows.append(QVariant::fromValue(DeploymentRowData(deployment)));
    return rows;
}

QVariantList DeployWatchState::errorLines()
{
    QVariantList lines;
    for (const auto &[platform, message] : errors()) {
        DeployErrorLine line;
        line.platform = DeployPlatforms::storedValue(platform);
        line.message = message;
        line.text = DeployPlatforms::displayName(platform) + QStringLiteral(": ") + message;
        lines.append(QVariant::fromValue(line));
    }
    return lines;
}

// ---- Opening ----------------------------------------------------------------------------------

void DeployWatchState::open(const Deployment &deployment)
{
    // An address from a platform's answer is opened only when it is a web page.
    std::optional<QUrl> address;
    if (deployment.url) {
        const QString scheme = deployment.url->scheme().toLower();
        // The scheme is compared in lower case. An address that is invalid, has no host or uses
        // another scheme falls back to the dashboard.
        if (deployment.url->isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http")) &&
            !deployment.url->host().isEmpty())
            address = deployment.url;
    }
    if (!address)
        address = DeployPlatforms::dashboardUrl(deployment.platform, fieldValue(deployment.platform));
    // Nothing opens when neither address is usable or no opener was given.
    if (address && m_openUrl)
        m_openUrl(*address);
}

std::optional<Deployment> DeployWatchState::findDeployment(const QString &deploymentId)
{
    // Active deployments are searched before the history, and the first match by id wins.
    for (const auto &status : std::as_const(m_statuses)) {
        for (const Deployment &deployment : status.deployments) {
            if (deployment.id() == deploymentId)
                return deployment;
        }
    }
    return m_history.find(deploymentId);
}

void DeployWatchState::openDeployment(const QString &deploymentId)
{
    if (const auto deployment = findDeployment(deploymentId))
        open(*deployment);
}

void DeployWatchState::checkNow()
{
    // A forced refresh, then a history reload or an outdated mark. The task is not kept, and the
    // QPointer stops the reload if the object is gone by then.
    [](QPointer<DeployWatchState> self) -> QCoro::Task<> {
        auto task = self->refresh(true);
        co_await task;
        if (self)
            self->historyIsOutdated();
    }(QPointer<DeployWatchState>(this));
}

// ---- Completions, releases and flashes ----------------------------------------------------------

QList<Deployment> DeployWatchState::finishedDeployments(const QList<Deployment> &previous,
                                                        const QList<Deployment> &current)
{
    // Matched by id: a deployment in previous but not in current counts as finished, whatever its
    // last phase, and new ids in current are ignored.
    QSet<QString> currentIds;
    for (const Deployment &deployment : current)
        currentIds.insert(deployment.id());
    QList<Deployment> finished;
    for (const Deployment &deployment : previous) {
        if (!currentIds.contains(deployment.id()))
            finished.append(deployment);
    }
    return finished;
}

QList<LiveRelease> DeployWatchState::newReleases(const QList<LiveRelease> &releases, const QSet<QString> &seen,
                                                 const QDateTime &baseline)
{
    QList<LiveRelease> fresh;
    for (const LiveRelease &release : releases) {
        // A release must be unseen, dated and newer than the baseline, so an undated release is
        // never announced.
        if (!seen.contains(release.id) && release.createdAt && *release.createdAt > baseline)
            fresh.append(release);
    }
    return fresh;
}

std::optional<QString> DeployWatchState::notificationTitle(const QString &appName, std::optional<DeployOutcome> outcome)
{
    // No outcome, as when the outcome lookup failed, means no notice.
    if (!outcome)
        return std::nullopt;
    switch (*outcome) {
    case DeployOutcome::succeeded:
        return QStringLiteral("\u2705 ") + appName + QStringLiteral(" deployed");
    case DeployOutcome::failed:
        return QStringLiteral("\U0001F534 ") + appName + QStringLiteral(" deploy failed");
    case DeployOutcome::cancelled:
        return appName + QStringLiteral(" deploy cancelled");
    }
    return std::nullopt;
}

QCoro::Task<> DeployWatchState::completeDeployment(Deployment deployment, std::shared_ptr<const DeployClient> client,
                                                   qint64 generation)
{
    QPointer<DeployWatchState> self(this);
    auto task = announceCompletion(deployment, client);
    const std::optional<DeployOutcome> outcome = co_await task;
    // A reset or a new configuration since the poll drops the flash and the history mark; the
    // notice has already been posted.
    if (!self || m_generation != generation)
        co_return;
    historyIsOutdated();
    // Cancelled deployments get a notice but no flash.
    if (outcome == DeployOutcome::succeeded || outcome == DeployOutcome::failed)
        flash(DeployFlash{*outcome, 1}, deployment.platform);
}

QCoro::Task<std::optional<DeployOutcome>>
DeployWatchState::announceCompletion(Deployment deployment, std::shared_ptr<const DeployClient> client)
{
    QPointer<DeployWatchState> self(this);
    std::optional<DeployOutcome> outcome;
    // Any failure of the outcome lookup becomes no outcome, so nothing is announced for it.
    try {
        auto task = client->outcome(deployment, CancellationToken());
        outcome = co_await task;
    } catch (...) {
        outcome.reset();
    }
    if (!self)
        co_return outcome;
    const auto title = notificationTitle(deployment.appName, outcome);
    if (!title)
        co_return outcome;
    QStringList parts{DeployPlatforms::displayName(deployment.platform)};
    if (const auto commit = deployment.shortCommit())
        parts.append(*commit);
    if (const auto commitTitle = deployment.commitTitle())
        parts.append(*commitTitle);
    // The body is plain text; the notification service escapes it where the desktop reads markup.
    m_notifications.post(QStringLiteral("deploy.") + deployment.id(), *title, parts.join(QStringLiteral(" \u00b7 ")));
    co_return outcome;
}

void DeployWatchState::announce(const LiveRelease &release)
{
    QStringList parts{DeployPlatforms::displayName(release.platform)};
    if (release.version)
        parts.append(*release.version);
    // The title is always present, because notificationTitle gives one for a succeeded outcome.
    m_notifications.post(QStringLiteral("release.") + release.id,
                         *notificationTitle(release.appName, DeployOutcome::succeeded),
                         parts.join(QStringLiteral(" \u00b7 ")));
}

void DeployWatchState::applyReleases(const ReleasesOutcome &releases, DeployPlatformStatus &status)
{
    if (const auto *error = std::get_if<std::exception_ptr>(&releases)) {
        // A release error is shown only when the deployments poll set none; a cancellation is
        // ignored.
        if (isDeployCancellation(*error) || status.error)
            return;
        status.error = describeDeployFailure(*error);
        return;
    }
    const auto &list = std::get<QList<LiveRelease>>(releases);
    // The first successful list only sets the baseline: releases already live are recorded as seen
    // but not announced.
    if (!status.releaseBaseline) {
        status.releaseBaseline = m_clock.now();
    } else {
        // After that, each unseen release newer than the baseline is announced, flashed and marks
        // the history outdated.
        for (const LiveRelease &release : newReleases(list, status.seenReleases, *status.releaseBaseline)) {
            announce(release);
            flash(DeployFlash{DeployOutcome::succeeded, 1}, release.platform);
            historyIsOutdated();
        }
    }
    // Every listed id is marked seen, so a release is announced at most once while this status
    // lives; the set only grows until the status is removed.
    for (const LiveRelease &release : list)
        status.seenReleases.insert(release.id);
}

void DeployWatchState::flash(DeployFlash flash, DeployPlatform platform)
{
    // Combining adds the counts and keeps a failure: a failed flash of 1 followed by a success
    // gives failed with a count of 2.
    DeployFlash combined = flash;
    const auto existing = m_flashes.constFind(platform);
    if (existing != m_flashes.cend()) {
        combined.count = existing->count + flash.count;
        combined.outcome = existing->outcome == DeployOutcome::failed ? DeployOutcome::failed : flash.outcome;
    }
    m_flashes.insert(platform, combined);
    Q_EMIT flashesChanged();
    // The flash goes 4 s after the last completion combined into it.
    std::shared_ptr<OneShotTimer> expiry = m_clock.makeOneShot();
    // Inserting the new timer below drops the older one. A handler that still fires sees that its
    // timer is not the current one and leaves the flash alone.
    connect(expiry.get(), &OneShotTimer::fired, this, [this, platform, timer = expiry.get()] {
        const auto current = m_flashExpiry.constFind(platform);
        if (current == m_flashExpiry.cend() || current->get() != timer)
            return;
        m_flashExpiry.remove(platform);
        m_flashes.remove(platform);
        Q_EMIT flashesChanged();
        postChange();
    });
    expiry->start(m_clock.now().addMSecs(flashMs));
    m_flashExpiry.insert(platform, expiry);
    postChange();
}

void DeployWatchState::clearFlash(DeployPlatform platform)
{
    // The timer is dropped first, so its handler can no longer clear anything; the signal is sent
    // only if a flash was removed.
    m_flashExpiry.remove(platform);
    if (m_flashes.remove(platform) > 0)
        Q_EMIT flashesChanged();
}

// ---- History --------------------------------------------------------------------------------------

void DeployWatchState::setHistoryExpanded(bool expanded)
{
    if (m_isHistoryExpanded != expanded) {
        m_isHistoryExpanded = expanded;
        Q_EMIT isHistoryExpandedChanged();
    }
    m_preferences.setBool(historyExpandedKey, expanded);
}

void DeployWatchState::loadHistoryIfStale()
{
    if (!m_isHistoryExpanded)
        return;
    const auto loadedAt = m_history.loadedAt();
    // A history loaded under a minute ago and not marked outdated is kept, and a load already
    // running is not restarted.
    if (loadedAt && loadedAt->msecsTo(m_clock.now()) < historyFreshMs && !m_isHistoryOutdated)
        return;
    if (m_history.isLoading())
        return;
    reloadHistory();
}

void DeployWatchState::setHistoryShown(QObject *view, bool shown)
{
    if (!view)
        return;
    if (!shown) {
        // For a view that is not registered, take returns a default connection, and disconnecting
        // it does nothing.
        disconnect(m_historyViews.take(view));
        return;
    }
    if (m_historyViews.contains(view))
        return;
    // A destroyed view removes itself from the set, so a vanished view does not keep the history
    // counted as shown.
    m_historyViews.insert(view,
                          connect(view, &QObject::destroyed, this, [this, view] { m_historyViews.remove(view); }));
    loadHistoryIfStale();
}

void DeployWatchState::historyIsOutdated()
{
    if (!m_isEnabled)
        return;
    // Every reload is a request to each platform, counted against its rate limit: none for
    // a history nobody sees.
    if (!m_isHistoryExpanded || m_historyViews.isEmpty()) {
        m_isHistoryOutdated = true;
        return;
    }
    reloadHistory();
}

void DeployWatchState::reloadHistory()
{
    m_isHistoryOutdated = false;
    const QDateTime now = m_clock.now();
    DeployHistory::Clients clients;
    for (DeployPlatform platform : configuredPlatforms()) {
        const auto status = m_statuses.constFind(platform);
        // Platforms in back-off are left out, so the history adds no request to a platform waiting
        // out a back-off.
        if (status != m_statuses.cend() && status->retryAfter && *status->retryAfter > now)
            continue;
        if (auto client = clientFor(platform))
            clients.append({platform, client});
    }
    m_history.reload(clients);
}

// A history request refused for its rate backs the platform's polls off as well.
void DeployWatchState::backOffHistory(DeployPlatform platform, const DeployAPIError &error)
{
    // Only platforms that already have a status are backed off; one not yet polled is ignored.
    if (!m_statuses.contains(platform))
        return;
    DeployPlatformStatus &status = m_statuses[platform];
    status.failures += 1;
    status.failure = DeployFailureKind::rateLimited;
    const auto delay = DeployBackoff::delay(error, status.failures, DeployPlatforms::pollInterval(platform));
    // Unlike apply, the failure count rises even when no delay results, and a none delay clears
    // retryAfter.
    status.retryAfter = delay ? std::optional<QDateTime>(afterSeconds(m_clock.now(), *delay)) : std::nullopt;
    Q_EMIT deploysChanged();
}

QList<Deployment> DeployWatchState::latest(QList<Deployment> deployments)
{
    // Newest first with undated last, then cut to historyLength.
    std::stable_sort(deployments.begin(), deployments.end(), [](const Deployment &a, const Deployment &b) {
        if (!a.createdAt)
            return false;
        if (!b.createdAt)
            return true;
        return *a.createdAt > *b.createdAt;
    });
    return deployments.mid(0, historyLength);
}

QList<Deployment> DeployWatchState::recentDeployments()
{
    return latest(m_history.deployments(configuredPlatforms()));
}

QList<DeployPlatform> DeployWatchState::failedHistoryPlatforms()
{
    return m_history.failedPlatforms(configuredPlatforms());
}

QVariantList DeployWatchState::recentDeploymentRows()
{
    QVariantList rows;
    for (const Deployment &deployment : recentDeployments())
        rows.append(QVariant::fromValue(DeploymentRowData(deployment)));
    return rows;
}

QStringList DeployWatchState::historyFailureLines()
{
    QStringList lines;
    for (DeployPlatform platform : failedHistoryPlatforms())
        lines.append(QStringLiteral("Couldn't load %1 history.").arg(DeployPlatforms::displayName(platform)));
    return lines;
}

// ---- Connection test --------------------------------------------------------------------------------

QCoro::Task<DeployConnectionTest> DeployWatchState::testConnection(DeployPlatform platform)
{
    QPointer<DeployWatchState> self(this);
    // Awaits a keychain read already running, so a token just read is seen.
    auto tokenTask = loadToken(platform);
    const std::optional<QString> stored = co_await tokenTask;
    // With no token, or with the object gone, the test reports the platform as not configured.
    if (!self || !stored)
        throw DeployAPIError::notConfigured(platform);
    const std::shared_ptr<const DeployClient> client = m_clients.makeClient(platform, *stored, fieldValue(platform));
    if (!client)
        throw DeployAPIError::notConfigured(platform);
    // Waits for a running pass, so the test can reuse that pass's result instead of sending the
    // same requests again.
    if (m_refreshPass) {
        const auto running = m_refreshPass->done;
        co_await running->wait();
        if (!self)
            throw CancelledError();
    }
    const qint64 generation = m_generation;
    const auto status = m_statuses.constFind(platform);
    // A status polled within the last 5 s answers the test without new requests. An error without
    // a failure kind came from the release list and is returned as the warning.
    if (status != m_statuses.cend() && status->hasLoaded && status->lastPolled &&
        status->lastPolled->msecsTo(m_clock.now()) < testReuseMs) {
        // Only a failed deployments poll fails the test; a failed release list is a warning.
        if (status->failure && status->error)
            throw DeployTestFailure(*status->error);
        co_return DeployConnectionTest{status->deployments.size(), status->error};
    }
    // A failure of the deployments request propagates as the test's error, while a failure of the
    // release list only becomes a warning.
    auto deploymentsTask = client->activeDeployments(CancellationToken());
    const QList<Deployment> deployments = co_await deploymentsTask;
    ReleasesOutcome releases = std::exception_ptr();
    try {
        auto releasesTask = client->liveReleases(CancellationToken());
        QList<LiveRelease> list = co_await releasesTask;
        releases = std::move(list);
    } catch (...) {
        releases = std::current_exception();
    }
    if (!self)
        throw CancelledError();
    DeployConnectionTest result{deployments.size(), std::nullopt};
    if (const auto *error = std::get_if<std::exception_ptr>(&releases); error && !isDeployCancellation(*error))
        result.warning = describeDeployFailure(*error);
    // A configuration changed meanwhile: this result belongs to the old one.
    if (m_generation == generation)
        apply(PollResult{deployments, releases}, platform, client);
    co_return result;
}
