/*
 * Keeps the list of connected accounts and one state per account id, and refreshes them by running
 * one query per account through that account's provider client. Every refresh goes through run(),
 * which either lets a caller wait on a running refresh that covers its request or starts a new
 * one. performRefresh then picks the accounts that are due, skips profiles already being queried
 * and runs at most two queries at once, while apply() folds each outcome into the account's state.
 * Each id has an epoch that attach, disconnect and sign-in bump, and an outcome from a job made
 * under an older epoch is set aside as stale. Registrations on m_taskEnds end pending waits at
 * once when the monitor is destroyed.
 */
#include "usage/UsageMonitor.h"

#include "core/ChangeNotifications.h"
#include "platform/Cancellation.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"
#include "platform/TestEnvironment.h"
#include "usage/CLILocator.h"
#include "usage/ChildProcess.h"
#include "usage/ClaudeSignIn.h"
#include "usage/ClaudeUsageClient.h"
#include "usage/CodexSignIn.h"
#include "usage/CodexUsageClient.h"
#include "usage/Logging.h"
#include "usage/UsageAccountStore.h"
#include "usage/UsageClientSupport.h"
#include "usage/UsageProfiles.h"
#include "usage/UsageSignInCoordinator.h"

#include <QDir>
#include <QFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcorofuture.h>

#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;

QString UsageAccountState::statusName(Status status)
{
    switch (status) {
    case Status::failed:
        return QStringLiteral("failed");
    case Status::idle:
        return QStringLiteral("idle");
    case Status::loading:
        return QStringLiteral("loading");
    case Status::ok:
        return QStringLiteral("ok");
    case Status::signedOut:
        return QStringLiteral("signedOut");
    case Status::cliMissing:
        return QStringLiteral("cliMissing");
    case Status::unavailable:
        return QStringLiteral("unavailable");
    }
    // Reached only for a Status value outside the enum.
    return {};
}

// The account list is read from the store once, at construction. If the badge preference has never
// been written, the badge is enabled.
UsageMonitor::UsageMonitor(Dependencies dependencies, Clock &clock, Preferences &preferences,
                           ChangeNotifications &changes, QObject *parent)
    : QObject(parent)
    , m_clients(std::move(dependencies.clients))
    , m_discover(std::move(dependencies.discover))
    , m_pollInterval(dependencies.pollInterval)
    , m_autoStartAllowed(dependencies.autoStartAllowed)
    , m_locator(std::move(dependencies.locator))
    , m_clock(clock)
    , m_preferences(preferences)
    , m_changes(changes)
    , m_store(std::make_unique<UsageAccountStore>(preferences))
    , m_signIn(new UsageSignInCoordinator(std::move(dependencies.starters), std::move(dependencies.openURL), this))
    , m_model(new UsageAccountListModel(*this, this))
    , m_accounts(m_store->accounts())
    , m_menuBarBadgeEnabled(preferences.boolValue(badgeEnabledKey).value_or(true))
{
    // The callbacks hold a QPointer, so a callback from the coordinator that arrives after the
    // monitor is destroyed does nothing.
    const QPointer<UsageMonitor> self(this);
    m_signIn->onSignedIn = [self](const QString &id) {
        if (self)
            self->accountDidSignIn(id);
    };
    m_signIn->onCLIMissing = [self](const QString &id) {
        if (self)
            self->accountCLIMissing(id);
    };
}

UsageMonitor::~UsageMonitor() = default;

std::unique_ptr<UsageMonitor> UsageMonitor::makeDefault(Clock &clock, Preferences &preferences,
                                                        ChangeNotifications &changes, const QString &home)
{
    // The one locator object is shared by the locate function given to every client and starter
    // and by m_locator, so refreshNow's invalidate call reaches the same object the clients use.
    auto locator = std::make_shared<CLILocator>(home, clock);
    const UsageLocate locate = [locator](UsageProvider provider) { return locator->path(provider); };
    const JSONLineChannelFactory channels = JSONLineProcess::launcher(clock);
    const QString version = UsageClientSupport::appVersion();

    Dependencies dependencies;
    dependencies.clients.insert(
        UsageProvider::claude,
        std::make_shared<ClaudeUsageClient>(
            ClaudeUsageClient::Config{locate, channels, ClaudeUsageClient::defaultOneShot, 20s}, clock));
    dependencies.clients.insert(
        UsageProvider::codex,
        std::make_shared<CodexUsageClient>(CodexUsageClient::Config{locate, channels, version, 20s}, clock));
    // The lambda captures the clock by reference, so the clock must outlive the sign-in starters.
    const ProcessLaunch launch = [&clock](const QString &executable, const QStringList &arguments,
                                          const QMap<QString, QString> &extra) -> std::shared_ptr<ProcessChannel> {
        return ChildProcess::launch(clock, executable, arguments, extra);
    };
    dependencies.starters.insert(UsageProvider::claude, std::make_shared<ClaudeSignInStarter>(
                                                            ClaudeSignInStarter::Config{locate, launch, 600s}, clock));
    dependencies.starters.insert(
        UsageProvider::codex,
        std::make_shared<CodexSignInStarter>(CodexSignInStarter::Config{locate, channels, version, 600s, 20s}, clock));
    dependencies.discover = [home] { return UsageDiscovery::discover(home); };
    dependencies.openURL = &DesktopLinks::open;
    // In tests autoStartAllowed is false, so start() never begins polling.
    dependencies.autoStartAllowed = !TestEnvironment::isRunningTests();
    dependencies.locator = locator;
    return std::make_unique<UsageMonitor>(std::move(dependencies), clock, preferences, changes);
}

void UsageMonitor::post()
{
    m_changes.postUsageDidChange(this);
}

void UsageMonitor::setAccounts(const QList<UsageAccount> &accounts)
{
    // An unchanged list causes no model reset and emits no signals.
    if (accounts == m_accounts)
        return;
    m_accounts = accounts;
    m_model->reset();
    Q_EMIT accountsChanged();
    Q_EMIT statesChanged();
}

void UsageMonitor::setState(const QString &id, const UsageAccountState &state)
{
    // An identical state emits nothing. isRefreshingChanged below fires only when the result of
    // the any-loading check actually flips.
    if (m_states.contains(id) && m_states.value(id) == state)
        return;
    m_states.insert(id, state);
    m_model->stateChanged(id);
    Q_EMIT statesChanged();
    if (const bool refreshing = isRefreshing(); refreshing != m_wasRefreshing) {
        m_wasRefreshing = refreshing;
        Q_EMIT isRefreshingChanged();
    }
}

void UsageMonitor::reloadAccounts()
{
    setAccounts(m_store->accounts());
    post();
}

bool UsageMonitor::isRefreshing() const
{
    return std::any_of(m_states.cbegin(), m_states.cend(), [](const UsageAccountState &s) { return s.isLoading; });
}

std::optional<QDateTime> UsageMonitor::lastUpdated() const
{
    std::optional<QDateTime> latest;
    for (const UsageAccountState &state : m_states) {
        // States without a snapshot are skipped; the result is empty when no state holds one.
        if (state.snapshot && (!latest || state.snapshot->fetchedAt > *latest))
            latest = state.snapshot->fetchedAt;
    }
    return latest;
}

QHash<UsageProvider, UsageAccount> UsageMonitor::mostRoomNow() const
{
    QHash<UsageProvider, UsageAccount> result;
    // mostRoom returns ids, which are matched back to accounts here. An id with no matching
    // account in m_accounts is dropped.
    const QHash<UsageProvider, QString> ids = mostRoom(m_accounts, m_states, m_clock.now());
    for (auto it = ids.cbegin(); it != ids.cend(); ++it) {
        for (const UsageAccount &account : m_accounts) {
            if (account.id() == it.value()) {
                result.insert(it.key(), account);
                break;
            }
        }
    }
    return result;
}

QStringList UsageMonitor::mostRoomAccountIds() const
{
    const QHash<UsageProvider, UsageAccount> room = mostRoomNow();
    QStringList ids;
    // The result is put in the order of all(), because the hash has no order of its own.
    for (const UsageProvider provider : UsageProviders::all()) {
        if (room.contains(provider))
            ids.append(room.value(provider).id());
    }
    return ids;
}

std::optional<UsageBadge> UsageMonitor::menuBarBadge() const
{
    if (!m_menuBarBadgeEnabled)
        return std::nullopt;
    return menuBarBadge(m_accounts, m_states, badgeThreshold, m_clock.now());
}

void UsageMonitor::setMenuBarBadgeEnabled(bool enabled)
{
    // The preference is written and the change is posted even when the value is unchanged; only
    // the signal depends on a real change.
    const bool changed = enabled != m_menuBarBadgeEnabled;
    m_menuBarBadgeEnabled = enabled;
    m_preferences.setBool(badgeEnabledKey, enabled);
    if (changed)
        Q_EMIT menuBarBadgeEnabledChanged();
    post();
}

QList<UsageAccount> UsageMonitor::claimable(const QList<UsageAccount> &accounts, const QSet<QString> &inFlight)
{
    // Keys already in flight start out as seen, so those profiles are skipped. Among the given
    // accounts the first one per profile key wins; for example, "/h/p/" and "/h/p" share a key, so
    // the second is dropped.
    QSet<QString> seen = inFlight;
    QList<UsageAccount> kept;
    for (const UsageAccount &account : accounts) {
        const QString key = account.profileKey();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        kept.append(account);
    }
    return kept;
}

std::optional<double> UsageMonitor::peak(const std::optional<UsageSnapshot> &snapshot, const QDateTime &now)
{
    if (!snapshot || snapshot->windows.isEmpty())
        return std::nullopt;
    double highest = -std::numeric_limits<double>::infinity();
    for (const UsageWindow &window : snapshot->windows) {
        // A window that has already reset counts as empty.
        const double percent = window.resetsAt && *window.resetsAt <= now ? 0.0 : window.percent;
        highest = std::max(highest, percent);
    }
    return highest;
}

QHash<UsageProvider, QString> UsageMonitor::mostRoom(const QList<UsageAccount> &accounts,
                                                     const QHash<QString, UsageAccountState> &states,
                                                     const QDateTime &now)
{
    QHash<UsageProvider, std::pair<QString, double>> best;
    for (const UsageAccount &account : accounts) {
        const auto state = states.constFind(account.id());
        // Only accounts whose latest outcome was ok, and whose snapshot has at least one window,
        // compete.
        if (state == states.cend() || state->status != UsageAccountState::Status::ok)
            continue;
        const std::optional<double> accountPeak = peak(state->snapshot, now);
        if (!accountPeak)
            continue;
        // The lowest peak wins, and because the comparison is strict, the account listed first
        // keeps a tie.
        if (!best.contains(account.provider) || *accountPeak < best.value(account.provider).second)
            best.insert(account.provider, {account.id(), *accountPeak});
    }
    QHash<UsageProvider, QString> result;
    for (auto it = best.cbegin(); it != best.cend(); ++it)
        result.insert(it.key(), it.value().first);
    return result;
}

std::optional<UsageBadge> UsageMonitor::menuBarBadge(const QList<UsageAccount> &accounts,
                                                     const QHash<QString, UsageAccountState> &states, double threshold,
                                                     const QDateTime &now)
{
    std::optional<std::pair<const UsageAccount *, double>> best;
    for (const UsageAccount &account : accounts) {
        const auto state = states.constFind(account.id());
        // Unlike mostRoom, this skips settled states (as isSettled reports them) rather than
        // taking only ok ones, so a failed account that still holds a snapshot can show the badge.
        if (state == states.cend() || state->isSettled())
            continue;
        const std::optional<double> accountPeak = peak(state->snapshot, now);
        if (!accountPeak)
            continue;
        if (!best || *accountPeak > best->second)
            best = std::pair{&account, *accountPeak};
    }
    if (!best || best->second < threshold)
        return std::nullopt;
    // For example, a peak of 96.4 gives 96, the account's label and a flag that is true because
    // 96.4 is at least 95. There is no badge when the highest peak is below the threshold.
    return UsageBadge{qint64(std::round(best->second)), best->first->label, best->second >= 95.0};
}

std::chrono::seconds UsageMonitor::backoff(qint64 failures)
{
    // The wait starts at 60 s and doubles per failure, up to 1800 s. For example, 1 failure gives
    // 60 s, 3 give 240 s, 5 give 960 s and 6 would give 1920 s, which is capped to 1800 s. Zero
    // failures also gives 60 s, and limiting the count to 17 keeps the power bounded.
    const qint64 exponent = std::min<qint64>(failures, 17) - 1;
    const double seconds = 60.0 * std::pow(2.0, double(std::max<qint64>(exponent, 0)));
    return std::chrono::seconds(qint64(std::min(seconds, 1800.0)));
}

void UsageMonitor::start()
{
    // Calling this a second time does nothing; m_pollStarted is never cleared.
    if (!m_autoStartAllowed || m_pollStarted)
        return;
    m_pollStarted = true;
    pollLoop(QPointer<UsageMonitor>(this), m_clock, m_pollInterval);
}

QCoro::Task<> UsageMonitor::pollLoop(QPointer<UsageMonitor> self, Clock &clock, std::chrono::milliseconds interval)
{
    while (self) {
        // A scheduled run can join a refresh that is already running instead of starting a new
        // one.
        auto polling = self->run(RefreshMode::scheduled);
        co_await std::move(polling);
        if (!self)
            co_return;
        // The interval counts from the poll's end, not from this turn of the loop: the
        // loop goes on an event after the refresh has ended, and on a busy machine time
        // passes in between that would otherwise push every later poll back.
        const qint64 late = self->m_refreshEnded ? self->m_refreshEnded->msecsTo(clock.now()) : 0;
        // For example, with a 300000 ms interval and a refresh that ended 1200 ms ago, the wait is
        // 298800 ms. A lateness past the interval gives a wait of zero.
        const auto wait = interval - std::chrono::milliseconds(std::clamp<qint64>(late, 0, interval.count()));
        // The wait ends at the interval, or at once when the monitor goes.
        const AsyncResult<bool> woken;
        const Deadline deadline(clock, wait, [woken] { woken.resolve(true); });
        const TaskEnds::Registration ending = self->m_taskEnds.add([woken] { woken.resolveNow(true); });
        co_await woken.wait();
    }
}

QCoro::Task<> UsageMonitor::panelOpened()
{
    const QDateTime now = m_clock.now();
    // A full check made less than a minute ago is enough. Only a non-scheduled refresh of all
    // accounts sets m_lastFullCheck.
    if (m_lastFullCheck && m_lastFullCheck->secsTo(now) <= 60)
        co_return;
    auto refreshing = run(RefreshMode::panel);
    co_await std::move(refreshing);
}

bool UsageMonitor::epochsUnchanged(const std::optional<QSet<QString>> &ids) const
{
    QList<QString> checked;
    if (ids) {
        // With no ids, every connected account is checked.
        checked = ids->values();
    } else {
        for (const UsageAccount &account : m_accounts)
            checked.append(account.id());
    }
    return std::all_of(checked.cbegin(), checked.cend(),
                       [this](const QString &id) { return m_epochs.value(id, 0) == m_refreshEpochs.value(id, 0); });
}

QCoro::Task<> UsageMonitor::run(RefreshMode mode, std::optional<QSet<QString>> ids)
{
    const QPointer<UsageMonitor> self(this);
    while (self && self->m_refresh) {
        const std::shared_ptr<Refresh> running = self->m_refresh;
        // The running refresh covers this call when its mode ranks at least as high in
        // RefreshMode's order and its ids include the requested ones. A refresh of all accounts
        // covers any ids, but a request for all accounts is covered only by a refresh of all
        // accounts.
        const bool covered = running->mode >= mode && (!running->ids || (ids && running->ids->contains(*ids)));
        const AsyncResult<bool> done = running->done;
        co_await done.wait();
        if (!self)
            co_return;
        // The caller is served only if nothing was bumped during the refresh; otherwise it may
        // have missed an attach or sign-in, so the loop goes on.
        if (covered && self->epochsUnchanged(ids))
            co_return;
        // The slot is cleared only if it still holds this refresh. Another waiter may already have
        // started a new one, which the loop then waits on.
        if (self->m_refresh == running)
            self->m_refresh.reset();
    }
    if (!self)
        co_return;
    auto refresh = std::make_shared<Refresh>(Refresh{mode, ids, {}, {}});
    // If the monitor is destroyed, done resolves at once, so waiters do not hang on a refresh that
    // will never finish.
    refresh->ending.emplace(m_taskEnds.add([done = refresh->done] { done.resolveNow(true); }));
    m_refresh = refresh;
    // These are the epochs later compared by epochsUnchanged.
    m_refreshEpochs = m_epochs;
    // Not tied to this caller: the refresh runs to its end whoever waits for it.
    [](QPointer<UsageMonitor> self, std::shared_ptr<Refresh> refresh) -> QCoro::Task<> {
        if (self) {
            auto performing = self->performRefresh(refresh->mode, refresh->ids);
            co_await std::move(performing);
        }
        if (self)
            self->m_refreshEnded = self->m_clock.now();
        refresh->done.resolve(true);
    }(self, refresh);
    const AsyncResult<bool> done = refresh->done;
    co_await done.wait();
    // Clears the slot only if no newer refresh has replaced it.
    if (self && self->m_refresh == refresh)
        self->m_refresh.reset();
}

bool UsageMonitor::isDue(RefreshMode mode, const UsageAccount &account, const QDateTime &now) const
{
    const UsageAccountState state = m_states.value(account.id());
    const bool attempted = state.lastAttempt.has_value();
    // An account with no state yet reads as a default state that has never been attempted.
    const qint64 since = attempted ? state.lastAttempt->msecsTo(now) : 0;
    const bool retryPending = state.retryAfter && *state.retryAfter > now;
    // The default profile is held back for 60 s after any attempt, even for a forced refresh, and
    // for 15 min between scheduled polls. For example, a forced refresh 30 s after an attempt
    // skips it.
    if (!account.homePath && attempted) {
        if (since < 60000)
            return false;
        if (mode == RefreshMode::scheduled && since < 900000)
            return false;
    }
    switch (mode) {
    case RefreshMode::scheduled:
        return !state.isSettled() && !retryPending;
    case RefreshMode::panel:
        if (attempted && since <= 60000)
            return false;
        // A settled state is rechecked whenever the panel opens; an unsettled one waits out its
        // pending retry.
        return state.isSettled() || !retryPending;
    case RefreshMode::force:
        return true;
    }
    return false;
}

void UsageMonitor::markLoading(const QList<FetchJob> &jobs)
{
    for (const FetchJob &job : jobs) {
        UsageAccountState state = m_states.value(job.account.id());
        state.isLoading = true;
        // Only an idle status switches to loading; any other status keeps showing while isLoading
        // is set.
        if (state.status == UsageAccountState::Status::idle)
            state.status = UsageAccountState::Status::loading;
        setState(job.account.id(), state);
    }
    post();
}

QCoro::Task<> UsageMonitor::performRefresh(RefreshMode mode, std::optional<QSet<QString>> ids)
{
    const QPointer<UsageMonitor> self(this);
    const QDateTime now = m_clock.now();
    // Only a non-scheduled refresh of all accounts counts as the full check that panelOpened looks
    // at.
    if (!ids && mode != RefreshMode::scheduled)
        m_lastFullCheck = now;

    QList<UsageAccount> due;
    for (const UsageAccount &account : std::as_const(m_accounts)) {
        if ((ids && !ids->contains(account.id())) || !m_clients.contains(account.provider))
            continue;
        if (isDue(mode, account, now))
            due.append(account);
    }
    QList<FetchJob> jobs;
    for (const UsageAccount &account : claimable(due, m_inFlightProfiles)) {
        const std::shared_ptr<UsageClient> client = m_clients.value(account.provider);
        if (!client)
            continue;
        // The job reads the login first when the state has no identity. It records the current
        // epoch so that apply can tell whether the outcome is stale.
        jobs.append({account, client, !m_states.value(account.id()).identity, m_epochs.value(account.id(), 0), now});
    }
    if (jobs.isEmpty())
        co_return;
    // The profiles are marked before the first await, so a concurrent refresh's claimable call
    // skips them.
    for (const FetchJob &job : std::as_const(jobs))
        m_inFlightProfiles.insert(job.account.profileKey());
    markLoading(jobs);

    // At most two queries at once; each outcome is recorded as it arrives, and the next
    // job in list order starts in its place.
    using Finished = std::pair<FetchJob, FetchOutcome>;
    const AsyncQueue<Finished> finished;
    // When the monitor goes, this wait ends at once; the queries still running end by
    // their own limits, and what they push then is dropped.
    const TaskEnds::Registration ending = m_taskEnds.add([finished] { finished.closeNow(); });
    const auto launch = [finished](FetchJob job) {
        [](FetchJob job, AsyncQueue<Finished> finished) -> QCoro::Task<> {
            auto fetching = fetch(job);
            FetchOutcome outcome = co_await std::move(fetching);
            finished.push({std::move(job), std::move(outcome)});
        }(std::move(job), finished);
    };
    qsizetype next = 0;
    for (; next < std::min<qsizetype>(2, jobs.size()); ++next)
        launch(jobs.at(next));
    for (qsizetype done = 0; done < jobs.size(); ++done) {
        const std::optional<Finished> result = co_await finished.next();
        // A null result means the queue was closed because the monitor is going.
        if (!self || !result)
            co_return;
        // The profile is freed before apply, so the forced rerun that apply starts for a stale
        // outcome can claim it.
        self->m_inFlightProfiles.remove(result->first.account.profileKey());
        self->apply(result->second, result->first);
        if (next < jobs.size())
            launch(jobs.at(next++));
    }
}

void UsageMonitor::apply(const FetchOutcome &outcome, const FetchJob &job)
{
    const QString id = job.account.id();
    const bool connected =
        std::any_of(m_accounts.cbegin(), m_accounts.cend(), [&id](const UsageAccount &a) { return a.id() == id; });
    if (!connected)
        return;
    // The epoch moved after the job was made.
    if (m_epochs.value(id, 0) != job.epoch) {
        // Stale (attached again or signed in meanwhile): the outcome is dropped, but the
        // account must not stay marked loading, and the query that event asked for runs
        // now that the profile is free.
        UsageAccountState state = m_states.value(id);
        if (state.isLoading) {
            state.isLoading = false;
            if (state.status == UsageAccountState::Status::loading)
                state.status = UsageAccountState::Status::idle;
            setState(id, state);
            post();
        }
        const QPointer<UsageMonitor> self(this);
        [](QPointer<UsageMonitor> self, QString id) -> QCoro::Task<> {
            if (!self)
                co_return;
            auto refreshing = self->run(RefreshMode::force, QSet<QString>{id});
            co_await std::move(refreshing);
        }(self, id);
        return;
    }

    UsageAccountState state = m_states.value(id);
    state.isLoading = false;
    // The start time of the job is used, not now, so isDue measures from when the query began.
    state.lastAttempt = job.started;
    switch (outcome.identityKind) {
    case FetchOutcome::Identity::unchanged:
        break;
    case FetchOutcome::Identity::signedOut:
        state.identity.reset();
        break;
    case FetchOutcome::Identity::found: {
        state.identity = outcome.identity;
        // After a new sign-in the new login's address replaces the old one, even when it has none.
        const bool changed = m_signedInAgain.remove(id) ? m_store->replaceEmail(id, outcome.identity.email)
                                                        : m_store->updateEmail(id, outcome.identity.email);
        // The list is reloaded only when the store reports that the email changed.
        if (changed)
            setAccounts(m_store->accounts());
        break;
    }
    }

    const QDateTime now = m_clock.now();
    if (const auto *snapshot = std::get_if<UsageSnapshot>(&outcome.result)) {
        state.snapshot = *snapshot;
        state.status = UsageAccountState::Status::ok;
        state.message.clear();
        state.failures = 0;
        state.retryAfter.reset();
    } else {
        const UsageError &error = std::get<UsageError>(outcome.result);
        switch (error.kind()) {
        case UsageError::Kind::cliMissing:
        case UsageError::Kind::signedOut:
        case UsageError::Kind::unavailable:
            // These outcomes are settled answers, so the failure count and retry time are cleared.
            state.status = error.kind() == UsageError::Kind::cliMissing  ? UsageAccountState::Status::cliMissing
                           : error.kind() == UsageError::Kind::signedOut ? UsageAccountState::Status::signedOut
                                                                         : UsageAccountState::Status::unavailable;
            state.message.clear();
            state.failures = 0;
            state.retryAfter.reset();
            break;
        case UsageError::Kind::protocolError:
        case UsageError::Kind::processFailed:
        case UsageError::Kind::timedOut:
            state.status = UsageAccountState::Status::failed;
            state.message = error.message();
            // Failures in a row accumulate. For example, the third one sets retryAfter to now +
            // 240 s.
            state.failures += 1;
            state.retryAfter = now.addSecs(backoff(state.failures).count());
            qCInfo(lcUsage, "Usage of %s failed %lld time(s) in a row; next try in %lld s.",
                   qPrintable(UsageProviders::displayName(job.account.provider)), qlonglong(state.failures),
                   qlonglong(backoff(state.failures).count()));
            break;
        }
    }
    setState(id, state);
    post();
}

void UsageMonitor::attach(const QList<UsageAccount> &accounts)
{
    for (const UsageAccount &account : accounts) {
        m_store->connect(account);
        // Bumping the epoch makes any outcome already in flight for this id stale. An existing
        // state is kept across a re-attach.
        m_epochs[account.id()] += 1;
        if (!m_states.contains(account.id()))
            setState(account.id(), UsageAccountState{});
    }
    setAccounts(m_store->accounts());
    post();
}

QCoro::Task<> UsageMonitor::connect(UsageAccount account)
{
    attach({account});
    // Forced and limited to this id, so the new account is queried right away, subject to isDue's
    // default-profile hold-back.
    auto refreshing = run(RefreshMode::force, QSet<QString>{account.id()});
    co_await std::move(refreshing);
}

QCoro::Task<QList<UsageAccount>> UsageMonitor::discoverAccounts()
{
    const QPointer<UsageMonitor> self(this);
    QList<UsageAccount> found;
    if (m_discover) {
        // The home folder is listed off the main thread.
        QFuture<QList<UsageAccount>> listing = QtConcurrent::run(m_discover);
        found = co_await listing;
    }
    if (!self)
        co_return {};
    QSet<QString> known;
    for (const UsageAccount &account : std::as_const(self->m_accounts))
        known.insert(account.id());
    QList<UsageAccount> fresh;
    for (const UsageAccount &account : found) {
        // Matching is by id, so a found account whose path text differs from a connected one's
        // still counts as new, even when both name one folder.
        if (!known.contains(account.id()))
            fresh.append(account);
    }
    co_return fresh;
}

QCoro::Task<> UsageMonitor::connectAll()
{
    const QPointer<UsageMonitor> self(this);
    auto discovering = discoverAccounts();
    const QList<UsageAccount> found = co_await std::move(discovering);
    if (!self || found.isEmpty())
        co_return;
    self->attach(found);
    QSet<QString> ids;
    for (const UsageAccount &account : found)
        ids.insert(account.id());
    auto refreshing = self->run(RefreshMode::force, ids);
    co_await std::move(refreshing);
}

void UsageMonitor::disconnect(const QString &id)
{
    m_store->disconnect(id);
    setAccounts(m_store->accounts());
    // The bump makes a query still running for this id stale, in addition to apply's check that
    // the account is still connected.
    m_epochs[id] += 1;
    m_signedInAgain.remove(id);
    // QHash::remove returns how many entries it removed, so the signals fire only if a state
    // existed.
    if (m_states.remove(id) > 0) {
        Q_EMIT statesChanged();
        if (const bool refreshing = isRefreshing(); refreshing != m_wasRefreshing) {
            m_wasRefreshing = refreshing;
            Q_EMIT isRefreshingChanged();
        }
    }
    // The cancel runs detached, and its QPointer makes it a no-op if the coordinator has already
    // gone.
    [](QPointer<UsageSignInCoordinator> signIn, QString id) -> QCoro::Task<> {
        if (!signIn)
            co_return;
        auto cancelling = signIn->cancel(id);
        co_await std::move(cancelling);
    }(QPointer<UsageSignInCoordinator>(m_signIn), id);
    post();
}

void UsageMonitor::accountDidSignIn(const QString &id)
{
    m_epochs[id] += 1;
    // Marks the id so that apply replaces the stored email with the new login's, instead of only
    // updating it.
    m_signedInAgain.insert(id);
    if (m_states.contains(id)) {
        UsageAccountState state = m_states.value(id);
        // Clearing the identity makes the next job read the login first. Clearing lastAttempt lets
        // isDue pass the default profile's 60 s hold-back.
        state.identity.reset();
        state.lastAttempt.reset();
        setState(id, state);
    }
    [](QPointer<UsageMonitor> self, QString id) -> QCoro::Task<> {
        if (!self)
            co_return;
        auto refreshing = self->run(RefreshMode::force, QSet<QString>{id});
        co_await std::move(refreshing);
    }(QPointer<UsageMonitor>(this), id);
}

void UsageMonitor::accountCLIMissing(const QString &id)
{
    // Known at once, not at the next poll: a new profile's row and card say so now.
    if (!m_states.contains(id))
        return;
    // Failures and retryAfter are left as they were; only the status and message change.
    UsageAccountState state = m_states.value(id);
    state.status = UsageAccountState::Status::cliMissing;
    state.message.clear();
    setState(id, state);
}

namespace {

// Runs a task to its end with nobody waiting for it.
void detach(QCoro::Task<> task)
{
    // The wrapper coroutine owns the task and awaits it, so the task runs to its end after the
    // caller returns.
    [](QCoro::Task<> task) -> QCoro::Task<> { co_await std::move(task); }(std::move(task));
}

} // namespace

void UsageMonitor::refreshNow()
{
    // The locator is the same object the clients use to find the CLI, so its invalidate call takes
    // effect before this forced refresh of all accounts.
    if (m_locator)
        m_locator->invalidate();
    detach(run(RefreshMode::force));
}

void UsageMonitor::notePanelOpened()
{
    detach(panelOpened());
}

void UsageMonitor::connectAllNow()
{
    detach(connectAll());
}

void UsageMonitor::startSignIn(const QString &id)
{
    // An id the store does not know starts nothing.
    if (const std::optional<UsageAccount> account = m_store->account(id))
        m_signIn->start(*account);
}
