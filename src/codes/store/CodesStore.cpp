#include "codes/store/CodesStore.h"

#include "codes/model/Logging.h"
#include "codes/model/SameAccount.h"
#include "codes/model/TOTP.h"
#include "codes/store/CodesAddFailure.h"
#include "codes/store/CodesAddProgress.h"
#include "codes/store/CodesStoreError.h"
#include "codes/store/Pasteboard.h"
#include "codes/store/Unlocker.h"
#include "platform/Clock.h"
#include "platform/KeychainError.h"
#include "platform/SignalWait.h"
#include "platform/UserError.h"

#include <QCollator>
#include <QFutureWatcher>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <algorithm>
#include <exception>
#include <typeinfo>
#include <variant>

namespace {

// Starts `work` on the global thread pool; its value or its exception comes back as a
// value, since QFuture would wrap anything not a QException.
template <typename Work> QFuture<std::variant<std::invoke_result_t<Work>, std::exception_ptr>> startDetached(Work work)
{
    using Outcome = std::variant<std::invoke_result_t<Work>, std::exception_ptr>;
    return QtConcurrent::run([work = std::move(work)]() -> Outcome {
        try {
            return work();
        } catch (...) {
            return std::current_exception();
        }
    });
}

// startDetached() for a coroutine that awaits the outcome.
template <typename Work>
QCoro::Task<std::variant<std::invoke_result_t<Work>, std::exception_ptr>> runDetached(Work work)
{
    auto future = startDetached(std::move(work));
    co_return co_await future;
}

// Localized comparison ignoring case; the store lives on the main thread, and so does this.
QCollator &nameCollator()
{
    static QCollator collator = [] {
        QCollator made;
        made.setCaseSensitivity(Qt::CaseInsensitive);
        return made;
    }();
    return collator;
}

void sortInDisplayOrder(QList<OTPAccount> &accounts, QCollator &collator = nameCollator())
{
    std::stable_sort(accounts.begin(), accounts.end(), [&collator](const OTPAccount &a, const OTPAccount &b) {
        if (a.isPinned != b.isPinned)
            return a.isPinned;
        const int byName = collator.compare(a.displayName(), b.displayName());
        if (byName != 0)
            return byName < 0;
        return CodeVault::idText(a.id) < CodeVault::idText(b.id);
    });
}

// Everything here asks isSameAccount() whether two accounts are one: the
// load grouping stored copies, the adds and imports choosing what to save, and the
// listing of what they saved.
bool isPresent(const QList<OTPAccount> &accounts, const OTPAccount &offered)
{
    return std::any_of(accounts.cbegin(), accounts.cend(),
                       [&offered](const OTPAccount &listed) { return isSameAccount(listed, offered); });
}

// Lists an account with a secret buffer of the store's own: lock() wipes the listed
// secrets in place, which must not reach the vault's or a caller's bytes.
void keepOwnCopy(QList<OTPAccount> &list, const OTPAccount &account)
{
    list.append(account);
    list.last().secret.detach();
}

// An account as one of a group of stored copies (one account under several ids):
// equal to the others of its group, hashed alike.
struct CopyOf {
    const OTPAccount *account;
    friend bool operator==(const CopyOf &a, const CopyOf &b) { return hasSameKeyAndLabels(*a.account, *b.account); }
    friend size_t qHash(const CopyOf &copy, size_t seed)
    {
        const OTPAccount &a = *copy.account;
        return qHashMulti(seed, a.secret, a.issuer, a.accountName, int(a.algorithm), a.digits, a.period);
    }
};

// What a load lists: the accounts in display order, the oldest of each group of stored
// copies standing for the group, and the ids hidden behind each. Made off the main
// thread, so that however long the list, the main thread only takes it.
struct Listing {
    QList<OTPAccount> shown;
    QHash<QUuid, QList<QUuid>> hidden;
};

Listing listingOf(QList<OTPAccount> stored)
{
    CodeVault::sortInVaultOrder(stored);
    Listing listing;
    listing.shown.reserve(stored.size());
    // Each group's first account in vault order, by its place in `shown`.
    QHash<CopyOf, qsizetype> originals;
    originals.reserve(stored.size());
    for (const OTPAccount &account : std::as_const(stored)) {
        const auto original = originals.constFind(CopyOf{&account});
        if (original != originals.cend()) {
            listing.hidden[listing.shown.at(*original).id].append(account.id);
            continue;
        }
        originals.insert(CopyOf{&account}, listing.shown.size());
        keepOwnCopy(listing.shown, account);
    }
    // The shared collator belongs to the main thread.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    sortInDisplayOrder(listing.shown, collator);
    return listing;
}

// Adds to a listing the accounts that adds saved and it may not show yet: each one it
// holds already (same id, shown or hidden) is left out, one that is another copy of a
// shown account hides behind it, as a load would have it, and the others are shown.
// True when any was shown.
bool mergeSaved(QList<OTPAccount> &shown, QHash<QUuid, QList<QUuid>> &hidden, const QList<OTPAccount> &saved)
{
    bool added = false;
    for (const OTPAccount &account : saved) {
        const bool held =
            std::any_of(shown.cbegin(), shown.cend(), [&account](const OTPAccount &s) { return s.id == account.id; }) ||
            std::any_of(hidden.cbegin(), hidden.cend(),
                        [&account](const QList<QUuid> &copies) { return copies.contains(account.id); });
        if (held)
            continue;
        const auto copyOf = std::find_if(shown.cbegin(), shown.cend(),
                                         [&account](const OTPAccount &s) { return isSameAccount(s, account); });
        if (copyOf != shown.cend()) {
            hidden[copyOf->id].append(account.id);
            continue;
        }
        keepOwnCopy(shown, account);
        added = true;
    }
    return added;
}

// Why a save failed, as a sentence the user may see: the keyring's own (locked, no
// service, disk full) when it gave one.
QString reasonOf(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const UserError &userError) {
        return userError.message();
    } catch (...) {
    }
    return QStringLiteral("The keyring gave no reason.");
}

QString trimmedOfSpacesAndTabs(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QVariantList toVariants(const QList<OTPAccount> &accounts)
{
    QVariantList values;
    values.reserve(accounts.size());
    for (const OTPAccount &account : accounts)
        values.append(QVariant::fromValue(account));
    return values;
}

} // namespace

// What one save on the thread pool came back with.
using SaveOutcome = std::variant<bool, std::exception_ptr>;

// One running background add. The store holds it beside the add's coroutine, so that
// other adds can see how far each of its accounts has come and a lock can wipe them.
struct CodesStore::BackgroundAdd {
    enum class Step {
        waiting, // not saved yet (or, once stopped, never to be)
        saving,  // its save runs now; its secret is in use on another thread
        saved,   // stored, and to be listed when the add ends
        done,    // stored by another add, or stored and forgotten by a lock
    };
    // The store's own copies of the secrets, so wiping them reaches no caller's bytes.
    QList<OTPAccount> accounts;
    QList<Step> steps;
    // The save running now (of the account whose step is saving), for a hand add that
    // waits for it.
    QFuture<SaveOutcome> save;
    // A lock stopped it: it saves nothing more.
    bool stopped = false;

    [[nodiscard]] static bool isStored(Step step) { return step == Step::saved || step == Step::done; }
};

// One running delete of removeInBackground(), for a second delete of the account that
// ends with it.
struct CodesStore::Removal {
    bool done = false;
    std::exception_ptr error;
};

namespace {

// How far a delete on the thread pool came: the hidden copies it removed (in order),
// whether the account itself went, what failed, and the vault's count right after.
struct RemovalOutcome {
    qsizetype copiesRemoved = 0;
    bool removed = false;
    std::exception_ptr error;
    qsizetype unreadable = 0;
};

} // namespace

CodesStore::CodesStore(std::shared_ptr<CodeVault> vault, Unlocker &unlocker, Pasteboard &pasteboard, Clock &clock,
                       Timing timing, QObject *parent)
    : QObject(parent)
    , m_vault(std::move(vault))
    , m_unlocker(unlocker)
    , m_pasteboard(pasteboard)
    , m_clock(clock)
    , m_timing(timing)
    , m_isSyncing(m_vault->isSyncing())
{}

CodesStore::~CodesStore() = default;

QList<OTPAccount> CodesStore::filteredAccounts() const
{
    const QString needle = trimmedOfSpacesAndTabs(m_searchText);
    if (needle.isEmpty())
        return m_accounts;
    QList<OTPAccount> matches;
    for (const OTPAccount &account : m_accounts) {
        if (account.nickname.contains(needle, Qt::CaseInsensitive) ||
            account.issuer.contains(needle, Qt::CaseInsensitive) ||
            account.accountName.contains(needle, Qt::CaseInsensitive))
            matches.append(account);
    }
    return matches;
}

void CodesStore::setSearchText(const QString &text)
{
    if (m_searchText == text)
        return;
    m_searchText = text;
    Q_EMIT searchTextChanged();
    Q_EMIT filteredAccountsChanged();
}

QCoro::Task<> CodesStore::unlock()
{
    if (m_isUnlocking || m_loadState == LoadState::loading)
        co_return;
    setIsUnlocking(true);
    setUnlockFailure({});

    QPointer<CodesStore> self(this);
    auto prompt = m_unlocker.unlock(unlockReason);
    const UnlockResult result = co_await prompt;
    if (!self)
        co_return;
    switch (result.kind()) {
    case UnlockResult::Kind::cancelled:
        setIsUnlocking(false);
        co_return;
    case UnlockResult::Kind::failure:
        setUnlockFailure(result.message());
        setIsUnlocking(false);
        co_return;
    case UnlockResult::Kind::success:
        noteAuthenticated();
        break;
    }

    // A lock that lands after the owner authenticated (the screen locks while the vault
    // is being prepared) wins: the accounts are not loaded behind it.
    const qint64 generation = m_loadGeneration;
    // The work and its task are named: GCC 12 destroys a capturing temporary inside a
    // co_await expression twice.
    auto prepareWork = [vault = m_vault] {
        vault->prepareAfterUnlock();
        return true;
    };
    auto preparing = runDetached(std::move(prepareWork));
    co_await preparing;
    if (!self)
        co_return;
    if (m_loadGeneration == generation)
        co_await load();
    if (!self)
        co_return;
    setIsUnlocking(false);
}

QCoro::Task<bool> CodesStore::authorize(QString reason)
{
    QPointer<CodesStore> self(this);
    if (m_loadState != LoadState::loaded) {
        co_await unlock();
        const bool loaded = self && m_loadState == LoadState::loaded;
        co_return loaded;
    }
    if (m_isUnlocking)
        co_return false;
    setIsUnlocking(true);
    setUnlockFailure({});

    auto prompt = m_unlocker.unlock(reason);
    const UnlockResult result = co_await prompt;
    if (!self)
        co_return false;
    switch (result.kind()) {
    case UnlockResult::Kind::success: {
        noteAuthenticated();
        noteActivity();
        const bool loaded = m_loadState == LoadState::loaded;
        setIsUnlocking(false);
        co_return loaded;
    }
    case UnlockResult::Kind::cancelled:
        setIsUnlocking(false);
        co_return false;
    case UnlockResult::Kind::failure:
        setUnlockFailure(result.message());
        setIsUnlocking(false);
        co_return false;
    }
    co_return false;
}

QCoro::Task<> CodesStore::reload()
{
    if (m_loadState == LoadState::locked || m_loadState == LoadState::loading)
        co_return;
    if (m_loadState == LoadState::failed && authenticationExpired()) {
        co_await unlock();
        co_return;
    }
    co_await load();
}

void CodesStore::noteAuthenticated()
{
    m_authenticatedAt = m_clock.now();
}

bool CodesStore::authenticationExpired() const
{
    if (!m_timing.autoLockAfter)
        return false;
    if (!m_authenticatedAt)
        return true;
    return m_clock.now() >= m_authenticatedAt->addMSecs(m_timing.autoLockAfter->count());
}

QCoro::Task<> CodesStore::load()
{
    const qint64 generation = ++m_loadGeneration;
    setLoadState(LoadState::loading);

    QPointer<CodesStore> self(this);
    // The count is taken on the loading thread right after its load; a load that
    // started since (and makes this one stale) may have replaced it by then, which the
    // staleness check below drops with the rest.
    auto loadWork = [vault = m_vault] {
        Listing listing = listingOf(vault->loadAll());
        return std::make_pair(std::move(listing), vault->unreadableCount());
    };
    auto loading = runDetached(std::move(loadWork));
    auto outcome = co_await loading;
    if (!self)
        co_return;
    refreshIsSyncing();
    if (m_loadGeneration != generation || m_loadState != LoadState::loading) {
        // A stale load's own copies of the secrets go at once.
        if (auto *loaded = std::get_if<std::pair<Listing, qsizetype>>(&outcome)) {
            for (OTPAccount &account : loaded->first.shown)
                account.wipeSecret();
        }
        co_return;
    }

    // What a delete removed while this load ran is gone, whether or not it read it.
    const QSet<QUuid> removedMeanwhile = std::exchange(m_removedUnlisted, {});
    if (auto *error = std::get_if<std::exception_ptr>(&outcome)) {
        // The error's kind and status only: its text may quote what the vault read. Its
        // recovery is the keyring's own fixed sentence, never data, so it may be shown.
        QString advice = loadFailureAdviceText;
        try {
            std::rethrow_exception(*error);
        } catch (const KeychainError &keychainError) {
            qCCritical(lcCodes, "Vault load failed: KeychainError %d", int(keychainError.status()));
            advice = keychainError.recovery().value_or(loadFailureAdviceText);
        } catch (const std::exception &other) {
            qCCritical(lcCodes, "Vault load failed: %s 0", typeid(other).name());
        } catch (...) {
            qCCritical(lcCodes, "Vault load failed: unknown 0");
        }
        setAccountsInOrder({});
        // What adds saved stays known as stored: an add that meets it again must not
        // save it a second time.
        setUnreadableCount(0);
        setLoadState(LoadState::failed, loadFailureText, advice);
        co_return;
    }

    // Grouped and put in display order already; the oldest of a group of copies is
    // the one shown, the others hide behind it.
    auto &[listing, unreadable] = std::get<std::pair<Listing, qsizetype>>(outcome);
    if (!removedMeanwhile.isEmpty()) {
        for (OTPAccount &shown : listing.shown) {
            if (removedMeanwhile.contains(shown.id))
                shown.wipeSecret();
        }
        listing.shown.removeIf(
            [&removedMeanwhile](const OTPAccount &shown) { return removedMeanwhile.contains(shown.id); });
        for (const QUuid &id : removedMeanwhile)
            listing.hidden.remove(id);
        for (QList<QUuid> &copies : listing.hidden)
            copies.removeIf([&removedMeanwhile](const QUuid &copy) { return removedMeanwhile.contains(copy); });
    }
    // Saved by a background add after the read (or before it, while the last load had
    // failed): stored, so listed too.
    const bool added = mergeSaved(listing.shown, listing.hidden, m_savedUnlisted);
    forgetSavedUnlisted();
    m_hiddenCopies = std::move(listing.hidden);
    setUnreadableCount(unreadable);
    if (added)
        publishAccounts(std::move(listing.shown));
    else
        setAccountsInOrder(std::move(listing.shown));
    setLoadState(LoadState::loaded);
    noteActivity();
}

void CodesStore::lock()
{
    m_authenticatedAt.reset();
    m_hiddenCopies.clear();
    // A load after the lock reads the keyring after those deletes.
    m_removedUnlisted.clear();
    // The keys go before the list: a locked store keeps no secret in memory, and the
    // copies it handed out (which share its buffers) lose theirs with it.
    for (OTPAccount &account : m_accounts)
        account.wipeSecret();
    forgetSavedUnlisted();
    // A running add keeps no secret past a lock either: it stops, and only a save
    // running right now keeps its account until it returns (its thread reads it).
    bool stoppedAny = false;
    for (const auto &add : m_backgroundAdds) {
        add->stopped = true;
        stoppedAny = true;
        for (qsizetype i = 0; i < add->accounts.size(); ++i) {
            if (add->steps.at(i) == BackgroundAdd::Step::saving)
                continue;
            add->accounts[i].wipeSecret();
            if (add->steps.at(i) == BackgroundAdd::Step::saved)
                add->steps[i] = BackgroundAdd::Step::done; // stored: the next load reads it
        }
    }
    setAccountsInOrder({});
    setUnreadableCount(0);
    setSearchText({});
    setLastCopiedID({});
    m_pillTimer.reset();
    m_autoLockTimer.reset();
    ++m_loadGeneration;
    setLoadState(LoadState::locked);
    // Adds waiting for another's save learn of the stop on a turn of their own.
    if (stoppedAny)
        QTimer::singleShot(0, this, [this] { Q_EMIT backgroundStepSettled(); });
}

void CodesStore::forgetSavedUnlisted()
{
    for (OTPAccount &account : m_savedUnlisted)
        account.wipeSecret();
    m_savedUnlisted.clear();
}

void CodesStore::noteActivity()
{
    if (m_loadState != LoadState::loaded || !m_timing.autoLockAfter)
        return;
    m_autoLockTimer = startOnce(*m_timing.autoLockAfter, [this] { lock(); });
}

QList<OTPAccount> CodesStore::notYetPresent(const QList<OTPAccount> &offered, QList<OTPAccount> &working,
                                            qint64 &skipped) const
{
    QList<OTPAccount> fresh;
    for (const OTPAccount &account : offered) {
        if (isPresent(working, account) || claimOf(account, nullptr).kind == Claim::Kind::stored) {
            ++skipped;
            continue;
        }
        working.append(account);
        fresh.append(account);
    }
    return fresh;
}

CodesStore::Claim CodesStore::claimOf(const OTPAccount &account, const BackgroundAdd *asking) const
{
    if (isPresent(m_accounts, account) || isPresent(m_savedUnlisted, account))
        return {Claim::Kind::stored};
    Claim claim;
    for (const auto &add : m_backgroundAdds) {
        if (add.get() == asking)
            continue;
        for (qsizetype i = 0; i < add->accounts.size(); ++i) {
            const BackgroundAdd::Step step = add->steps.at(i);
            if (step != BackgroundAdd::Step::saved && step != BackgroundAdd::Step::saving)
                continue;
            if (!isSameAccount(add->accounts.at(i), account))
                continue;
            if (step == BackgroundAdd::Step::saved)
                return {Claim::Kind::stored};
            claim = Claim{Claim::Kind::beingSaved, add, i};
        }
    }
    return claim;
}

CodesAddResult CodesStore::add(const QList<OTPAccount> &accounts)
{
    requireLoaded();
    noteActivity();

    QList<OTPAccount> working = m_accounts;
    CodesAddResult result;
    for (const OTPAccount &account : accounts) {
        if (isPresent(working, account)) {
            ++result.skipped;
            continue;
        }
        Claim claim = claimOf(account, nullptr);
        if (claim.kind == Claim::Kind::beingSaved) {
            // Its save decides, as it does for an import. The add that runs it takes the
            // outcome on a later turn of this loop, so it is read from the save itself;
            // waiting here blocks no longer than a save of this add's own would.
            QFuture<SaveOutcome> running = claim.saver->save;
            running.waitForFinished();
            const bool stored = std::holds_alternative<bool>(running.result());
            claim.kind = stored ? Claim::Kind::stored : Claim::Kind::free;
        }
        if (claim.kind == Claim::Kind::stored) {
            ++result.skipped;
            continue;
        }
        try {
            m_vault->save(account);
        } catch (...) {
            publishAccounts(std::move(working));
            followUnreadableCount();
            refreshIsSyncing();
            throw;
        }
        keepOwnCopy(working, account);
        ++result.added;
    }
    publishAccounts(std::move(working));
    if (result.added > 0)
        followUnreadableCount();
    refreshIsSyncing();
    return result;
}

QCoro::Task<CodesAddResult> CodesStore::addInBackground(QList<OTPAccount> accounts, CodesAddProgress *progress)
{
    requireLoaded();
    noteActivity();

    using Step = BackgroundAdd::Step;
    QPointer<CodesAddProgress> shown(progress);
    CodesAddResult result;
    auto add = std::make_shared<BackgroundAdd>();
    {
        QList<OTPAccount> scratch = m_accounts;
        for (const OTPAccount &account : notYetPresent(accounts, scratch, result.skipped)) {
            keepOwnCopy(add->accounts, account);
            add->steps.append(Step::waiting);
        }
    }
    accounts.clear();
    if (add->accounts.isEmpty())
        co_return result;
    m_backgroundAdds.push_back(add);
    if (shown)
        shown->start(add->accounts.size());

    QPointer<CodesStore> self(this);
    std::exception_ptr failure;
    qint64 storedElsewhere = 0;
    for (qsizetype i = 0; i < add->accounts.size() && !add->stopped && !failure; ++i) {
        // Another add may have stored this account since this one began, or be saving
        // it right now: then its outcome decides, even once a lock has stopped this add.
        Claim claim = claimOf(add->accounts.at(i), add.get());
        while (claim.kind == Claim::Kind::beingSaved) {
            const std::shared_ptr<BackgroundAdd> saver = claim.saver;
            const qsizetype at = claim.at;
            while (saver->steps.at(at) == Step::saving) {
                auto settled = signalOrGone(this, &CodesStore::backgroundStepSettled);
                co_await settled;
                if (!self)
                    co_return result;
            }
            // After a lock this add's own copy is wiped: the saver's step says it all.
            if (add->stopped) {
                claim = Claim{BackgroundAdd::isStored(saver->steps.at(at)) ? Claim::Kind::stored : Claim::Kind::free};
                break;
            }
            claim = claimOf(add->accounts.at(i), add.get());
        }
        if (claim.kind == Claim::Kind::stored) {
            add->steps[i] = Step::done;
            add->accounts[i].wipeSecret();
            ++storedElsewhere;
            if (shown)
                shown->advance();
            continue;
        }
        if (add->stopped)
            break;

        add->steps[i] = Step::saving;
        // Named: GCC 12 destroys a capturing temporary inside a co_await expression twice.
        // The vault gets a secret buffer of its own, wiped once the save returns: the add
        // wipes its own copy later, which must not reach what a vault in memory keeps
        // (such a vault keeps a copy of its own), and this one must not outlive the save.
        auto saveWork = [vault = m_vault, account = add->accounts.at(i)] {
            struct WipedCopy {
                OTPAccount account;
                ~WipedCopy() { account.wipeSecret(); }
            } stored{account};
            stored.account.secret.detach();
            vault->save(stored.account);
            return true;
        };
        QFuture<SaveOutcome> saving = startDetached(std::move(saveWork));
        add->save = saving;
        auto outcome = co_await saving;
        if (!self)
            co_return result;
        if (auto *error = std::get_if<std::exception_ptr>(&outcome)) {
            add->steps[i] = Step::waiting;
            failure = *error;
        } else {
            add->steps[i] = Step::saved;
            ++result.added;
            if (shown)
                shown->advance();
            noteActivity();
        }
        Q_EMIT backgroundStepSettled();
    }
    // After a failure, those left unsaved that others (a hand add, another import) have
    // stored meanwhile are present, not lost. After a lock their copies are wiped, and
    // only a save this add waited for decided any.
    if (failure && !add->stopped) {
        for (qsizetype i = 0; i < add->accounts.size(); ++i) {
            if (add->steps.at(i) != Step::waiting ||
                claimOf(add->accounts.at(i), add.get()).kind != Claim::Kind::stored)
                continue;
            add->steps[i] = Step::done;
            ++storedElsewhere;
        }
    }

    // This add's accounts leave the ones being added; those it saved are listed (one
    // saved across a lock too: stored after the lock, the next load may have missed it).
    std::erase(m_backgroundAdds, add);
    QList<OTPAccount> saved;
    for (qsizetype i = 0; i < add->accounts.size(); ++i) {
        if (add->steps.at(i) == Step::saved)
            saved.append(add->accounts.at(i));
    }
    listSaved(saved);
    for (OTPAccount &account : saved)
        account.wipeSecret();
    for (OTPAccount &account : add->accounts)
        account.wipeSecret();
    add->save = {};
    if (shown)
        shown->finish();
    if (result.added > 0 || failure)
        followUnreadableCount();
    refreshIsSyncing();
    // Those left unsaved may be another add's to save now.
    Q_EMIT backgroundStepSettled();
    result.skipped += storedElsewhere;
    const qint64 wanted = add->accounts.size() - storedElsewhere;
    if (result.added < wanted) {
        if (failure)
            throw CodesAddFailure(result.added, wanted, reasonOf(failure), failure);
        if (add->stopped)
            throw CodesAddFailure(result.added, wanted, CodesAddFailure::lockedReason,
                                  std::make_exception_ptr(CodesStoreError(CodesStoreError::Kind::locked)));
    }
    co_return result;
}

void CodesStore::listSaved(const QList<OTPAccount> &saved)
{
    if (saved.isEmpty() || m_loadState == LoadState::locked)
        return;
    if (m_loadState != LoadState::loaded) {
        for (const OTPAccount &account : saved)
            keepOwnCopy(m_savedUnlisted, account);
        return;
    }
    QList<OTPAccount> working = m_accounts;
    if (mergeSaved(working, m_hiddenCopies, saved))
        publishAccounts(std::move(working));
}

void CodesStore::takeUnreadableCount()
{
    ++m_countsAsked;
    setUnreadableCount(m_vault->unreadableCount());
}

void CodesStore::followUnreadableCount()
{
    // A save may leave a copy of the account elsewhere holding it no longer (an edit that
    // reached one copy and not another, or one another program made), which the next
    // load leaves out. Finding it takes a read of every item: the list never waits for it.
    const quint64 asked = ++m_countsAsked;
    const qint64 generation = m_loadGeneration;
    auto countWork = [vault = m_vault] {
        vault->recountUnreadable();
        return vault->unreadableCount();
    };
    // A watcher the store owns, not a continuation with the store as its context: the
    // toolkit's continuation posts its answer to the context from the worker thread, which
    // races with the store being destroyed on this one (a quit, a lock that ends the app).
    // The watcher goes with the store, and its answer then with it.
    using Outcome = std::variant<qsizetype, std::exception_ptr>;
    auto *watcher = new QFutureWatcher<Outcome>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, asked, generation] {
        watcher->deleteLater();
        if (asked != m_countsAsked || generation != m_loadGeneration || m_loadState != LoadState::loaded)
            return;
        const Outcome outcome = watcher->result();
        if (const auto *count = std::get_if<qsizetype>(&outcome))
            setUnreadableCount(*count);
    });
    watcher->setFuture(startDetached(std::move(countWork)));
}

void CodesStore::setUnreadableCount(qsizetype count)
{
    if (m_unreadableCount == count)
        return;
    m_unreadableCount = count;
    Q_EMIT unreadableCountChanged();
}

void CodesStore::update(const OTPAccount &account)
{
    requireLoaded();
    // Saved now, the account would outlive its delete, or come back after it.
    if (isRemoving(account.id))
        throw CodesStoreError(CodesStoreError::Kind::removing);
    noteActivity();

    // The copies hidden behind the account go first: they only repeat what is still
    // stored under the account itself, so failing here loses nothing and changes
    // nothing the user sees. Once the save succeeds nothing can fail any more, so a
    // saved change is never reported as a failure and an unsaved one is never listed.
    try {
        deleteHiddenCopies(account.id);
        m_vault->save(account);
    } catch (...) {
        // A save that failed midway may have written some copies and not others.
        followUnreadableCount();
        refreshIsSyncing();
        throw;
    }

    QList<OTPAccount> changed = m_accounts;
    changed.removeIf([&account](const OTPAccount &listed) { return listed.id == account.id; });
    keepOwnCopy(changed, account);
    publishAccounts(std::move(changed));
    // A change that met items changed behind the app's back may leave others unreadable
    // or readable now; the vault has counted those it met again, and counts the rest.
    takeUnreadableCount();
    followUnreadableCount();
    refreshIsSyncing();
}

void CodesStore::remove(const QUuid &id)
{
    requireLoaded();
    if (isRemoving(id))
        throw CodesStoreError(CodesStoreError::Kind::removing);
    noteActivity();

    // The hidden copies go before the account, as in update(): while any of them is
    // still stored the account is too, so a failure is reported while the account is
    // still listed and stored, never after it is gone.
    try {
        deleteHiddenCopies(id);
        m_vault->remove(id);
    } catch (...) {
        // A delete that failed has read the items again all the same (what it left
        // standing under the id may have been left out before): its count stands.
        takeUnreadableCount();
        refreshIsSyncing();
        throw;
    }
    QList<OTPAccount> remaining = m_accounts;
    if (remaining.removeIf([&id](const OTPAccount &listed) { return listed.id == id; }) > 0)
        setAccountsInOrder(std::move(remaining)); // removing keeps the order; no re-sort
    // The delete read every item again: its count is what the next load would find.
    takeUnreadableCount();
    refreshIsSyncing();
}

QCoro::Task<> CodesStore::removeInBackground(QUuid id)
{
    requireLoaded();
    QPointer<CodesStore> self(this);
    if (const std::shared_ptr<Removal> running = m_removals.value(id)) {
        while (!running->done) {
            auto settled = signalOrGone(this, &CodesStore::removingChanged);
            co_await settled;
            if (!self)
                co_return;
        }
        if (running->error)
            std::rethrow_exception(running->error);
        co_return;
    }
    noteActivity();

    auto removal = std::make_shared<Removal>();
    m_removals.insert(id, removal);
    Q_EMIT removingChanged();
    const qint64 generation = m_loadGeneration;
    // As in remove(): the hidden copies go before the account, so a failure leaves the
    // account stored and listed. The record of the copies stays here, on the main thread;
    // the worker says how many of them it removed.
    const QList<QUuid> copies = m_hiddenCopies.value(id);
    auto removeWork = [vault = m_vault, id, copies] {
        RemovalOutcome outcome;
        try {
            for (const QUuid &copy : copies) {
                vault->remove(copy);
                ++outcome.copiesRemoved;
            }
            vault->remove(id);
            outcome.removed = true;
        } catch (...) {
            outcome.error = std::current_exception();
        }
        // A delete, failed or not, read every item again: this is what the next load would
        // leave out.
        outcome.unreadable = vault->unreadableCount();
        return outcome;
    };
    // Named: GCC 12 destroys a capturing temporary inside a co_await expression twice. The
    // toolkit's own watcher resumes this task, so a store destroyed meanwhile is not reached.
    QFuture<RemovalOutcome> removing = QtConcurrent::run(std::move(removeWork));
    const RemovalOutcome outcome = co_await removing;
    if (!self)
        co_return;

    // The copies it removed leave the record, whichever load made it.
    const auto gone = copies.first(outcome.copiesRemoved);
    if (outcome.removed) {
        m_hiddenCopies.remove(id);
    } else if (const auto entry = m_hiddenCopies.find(id); entry != m_hiddenCopies.end()) {
        entry->removeIf([&gone](const QUuid &copy) { return gone.contains(copy); });
    }
    if (outcome.removed) {
        if (m_loadState == LoadState::loaded) {
            QList<OTPAccount> remaining = m_accounts;
            if (remaining.removeIf([&id](const OTPAccount &listed) { return listed.id == id; }) > 0)
                setAccountsInOrder(std::move(remaining)); // removing keeps the order; no re-sort
        } else if (m_loadState == LoadState::loading) {
            // The running load may have read them before they went.
            m_removedUnlisted.insert(id);
            for (const QUuid &copy : gone)
                m_removedUnlisted.insert(copy);
        }
    }
    if (m_loadState == LoadState::loaded) {
        if (generation == m_loadGeneration) {
            // Its count is what the next load would find; a count still running from
            // before is dropped.
            ++m_countsAsked;
            setUnreadableCount(outcome.unreadable);
        } else {
            // A load published meanwhile, its read before or after the delete's.
            followUnreadableCount();
        }
    }
    refreshIsSyncing();
    removal->done = true;
    removal->error = outcome.error;
    m_removals.remove(id);
    Q_EMIT removingChanged();
    if (outcome.error)
        std::rethrow_exception(outcome.error);
}

std::optional<QString> CodesStore::copyCode(const QUuid &id, const QDateTime &at)
{
    if (m_loadState != LoadState::loaded)
        return std::nullopt;
    const auto found =
        std::find_if(m_accounts.cbegin(), m_accounts.cend(), [&id](const OTPAccount &a) { return a.id == id; });
    if (found == m_accounts.cend())
        return std::nullopt;

    const QString code = TOTP::code(found->secret, at, found->algorithm, found->digits, found->period);
    m_pasteboard.setString(code, {concealedMarker, transientMarker});
    m_copiedChangeCount = m_pasteboard.changeCount();
    setLastCopiedID(id);
    noteActivity();

    m_clearTimer = startOnce(m_timing.clearDelay, [this] { clearCopiedCodeNow(); });
    m_pillTimer = startOnce(m_timing.pillDuration, [this, id] {
        m_pillTimer.reset();
        if (m_lastCopiedID == id)
            setLastCopiedID({});
    });
    return code;
}

void CodesStore::clearCopiedCodeNow()
{
    m_clearTimer.reset();
    // A clipboard manager takes the clipboard over with the very same text as soon as
    // we write it; the code must still go then, though its owner has changed.
    if (m_copiedChangeCount &&
        (*m_copiedChangeCount == m_pasteboard.changeCount() || m_pasteboard.holdsOnlyLastWrite()))
        m_pasteboard.clearContents();
    m_copiedChangeCount.reset();
}

void CodesStore::setLoadState(LoadState state, const QString &failureMessage, const QString &failureAdvice)
{
    if (m_loadState == state && m_loadFailureMessage == failureMessage && m_loadFailureAdvice == failureAdvice)
        return;
    m_loadState = state;
    m_loadFailureMessage = failureMessage;
    m_loadFailureAdvice = failureAdvice;
    Q_EMIT loadStateChanged();
}

void CodesStore::publishAccounts(QList<OTPAccount> accounts)
{
    sortInDisplayOrder(accounts);
    setAccountsInOrder(std::move(accounts));
}

void CodesStore::setAccountsInOrder(QList<OTPAccount> accounts)
{
    if (m_accounts == accounts)
        return;
    m_accounts = std::move(accounts);
    Q_EMIT accountsChanged();
    Q_EMIT filteredAccountsChanged();
}

void CodesStore::setLastCopiedID(const QUuid &id)
{
    if (m_lastCopiedID == id)
        return;
    m_lastCopiedID = id;
    Q_EMIT lastCopiedIDChanged();
}

void CodesStore::setIsUnlocking(bool unlocking)
{
    if (m_isUnlocking == unlocking)
        return;
    m_isUnlocking = unlocking;
    Q_EMIT isUnlockingChanged();
}

void CodesStore::setUnlockFailure(const QString &message)
{
    if (m_unlockFailure == message)
        return;
    m_unlockFailure = message;
    Q_EMIT unlockFailureChanged();
}

void CodesStore::refreshIsSyncing()
{
    const bool syncing = m_vault->isSyncing();
    if (m_isSyncing == syncing)
        return;
    m_isSyncing = syncing;
    Q_EMIT isSyncingChanged();
}

void CodesStore::requireLoaded() const
{
    if (m_loadState != LoadState::loaded)
        throw CodesStoreError(CodesStoreError::Kind::locked);
}

void CodesStore::deleteHiddenCopies(const QUuid &id)
{
    const auto entry = m_hiddenCopies.find(id);
    if (entry == m_hiddenCopies.end())
        return;
    // Each copy leaves the record once it is gone from the vault, so a failure leaves
    // exactly the copies still stored recorded for the next attempt.
    while (!entry->isEmpty()) {
        m_vault->remove(entry->constFirst());
        entry->removeFirst();
    }
    m_hiddenCopies.erase(entry);
}

std::unique_ptr<ClockTimer> CodesStore::startOnce(std::chrono::milliseconds delay, std::function<void()> action)
{
    // The clock's timers repeat; every action here replaces or resets its own timer,
    // and the flag keeps a late second tick from acting twice.
    auto fired = std::make_shared<bool>(false);
    return m_clock.startRepeating(delay, [fired, action = std::move(action)] {
        if (std::exchange(*fired, true))
            return;
        action();
    });
}

QVariantList CodesStore::accountValues() const
{
    return toVariants(m_accounts);
}

QVariantList CodesStore::filteredAccountValues() const
{
    return toVariants(filteredAccounts());
}
