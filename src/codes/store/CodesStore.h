#pragma once

#include "codes/model/AccountAdding.h"
#include "codes/model/OTPAccount.h"
#include "codes/vault/CodeVault.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QVariantList>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class Clock;
class ClockTimer;
class CodesAddProgress;
class Pasteboard;
class Unlocker;

// The one main-thread object behind the Codes tab: the visible accounts, the load and
// lock state, the search text and the "copied" marker. Views and flows read, add,
// change and delete accounts only through it; it keeps nothing itself, the vault does.
//
// A load runs off the main thread, and so do an import's saves (addInBackground()) and
// the tab's deletes (removeInBackground()); a
// lock or a newer load makes a running load stale (the load generation), and a stale
// load publishes nothing. The store locks itself after a stretch without activity,
// clears a copied code from the pasteboard after a delay unless something else was
// copied since, and shows the "copied" pill briefly.
class CodesStore : public QObject, public AccountAdding
{
    Q_OBJECT
    Q_PROPERTY(LoadState loadState READ loadState NOTIFY loadStateChanged)
    Q_PROPERTY(QString loadFailureMessage READ loadFailureMessage NOTIFY loadStateChanged)
    Q_PROPERTY(QString loadFailureAdvice READ loadFailureAdvice NOTIFY loadStateChanged)
    Q_PROPERTY(QVariantList accounts READ accountValues NOTIFY accountsChanged)
    Q_PROPERTY(QVariantList filteredAccounts READ filteredAccountValues NOTIFY filteredAccountsChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(QUuid lastCopiedID READ lastCopiedID NOTIFY lastCopiedIDChanged)
    Q_PROPERTY(bool isUnlocking READ isUnlocking NOTIFY isUnlockingChanged)
    Q_PROPERTY(bool isSyncing READ isSyncing NOTIFY isSyncingChanged)
    Q_PROPERTY(QString unlockFailure READ unlockFailure NOTIFY unlockFailureChanged)
    // How many stored items the last load found but could not read as accounts; 0 while
    // locked.
    Q_PROPERTY(int unreadableCount READ unreadableCount NOTIFY unreadableCountChanged)

public:
    enum class LoadState {
        locked,  // nothing is loaded; no accounts
        loading, // a load from the vault is running
        loaded,  // the accounts are the vault's contents
        failed,  // the last load failed; loadFailureMessage() says so
    };
    Q_ENUM(LoadState)

    struct Timing {
        // After a copy, the pasteboard is cleared this much later.
        std::chrono::milliseconds clearDelay{30'000};
        // The "copied" pill lasts this long.
        std::chrono::milliseconds pillDuration{1'500};
        // Idle time after which the store locks itself; none never locks by itself.
        std::optional<std::chrono::milliseconds> autoLockAfter = std::chrono::milliseconds(300'000);
    };

    static inline const QString unlockReason = QStringLiteral("Unlock your 2FA codes");
    static inline const QString loadFailureText = QStringLiteral("Couldn't read your codes from the login keyring.");
    // What to do about a failed load when the keyring did not say what is wrong.
    static inline const QString loadFailureAdviceText =
        QStringLiteral("Check that your login keyring exists and is unlocked (your desktop's passwords app shows it), "
                       "then try again.");
    static inline const QString concealedMarker = QStringLiteral("org.nspasteboard.ConcealedType");
    static inline const QString transientMarker = QStringLiteral("org.nspasteboard.TransientType");

    // Reads the vault's isSyncing once. The unlocker, pasteboard and clock must outlive
    // the store. `clock` drives the clear, pill and auto-lock timers; the app passes a
    // BootTimeClock so that time spent asleep counts towards them.
    CodesStore(std::shared_ptr<CodeVault> vault, Unlocker &unlocker, Pasteboard &pasteboard, Clock &clock,
               Timing timing, QObject *parent = nullptr);
    ~CodesStore() override;

    [[nodiscard]] CodeVault &vault() const { return *m_vault; }

    [[nodiscard]] LoadState loadState() const { return m_loadState; }
    // The failure screen's message while failed; empty otherwise.
    [[nodiscard]] QString loadFailureMessage() const { return m_loadFailureMessage; }
    // What the user can do about the failure, while failed: the keyring's own sentence
    // when it knows the cause (no Secret Service, no login keyring), else
    // loadFailureAdviceText. Empty otherwise.
    [[nodiscard]] QString loadFailureAdvice() const { return m_loadFailureAdvice; }
    // In display order: pinned first, then by display name ignoring case, then by id.
    [[nodiscard]] const QList<OTPAccount> &accounts() const { return m_accounts; }
    // The accounts whose nickname, issuer or account name contains the search text,
    // trimmed of spaces and tabs, ignoring case; all of them for an empty search.
    [[nodiscard]] QList<OTPAccount> filteredAccounts() const;
    [[nodiscard]] const QString &searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    // The account whose "copied" pill shows; null while none does.
    [[nodiscard]] QUuid lastCopiedID() const { return m_lastCopiedID; }
    [[nodiscard]] bool isUnlocking() const { return m_isUnlocking; }
    [[nodiscard]] bool isSyncing() const { return m_isSyncing; }
    // The message of the last failed authentication; empty for none.
    [[nodiscard]] const QString &unlockFailure() const { return m_unlockFailure; }
    [[nodiscard]] int unreadableCount() const { return int(m_unreadableCount); }

    // Authenticates with unlockReason, prepares the vault and loads. Does nothing while
    // a prompt is open or a load runs.
    QCoro::Task<> unlock();
    // With the accounts loaded, confirms the device owner again with `reason`;
    // otherwise unlocks. True when confirmed and loaded.
    QCoro::Task<bool> authorize(QString reason);
    // Loads again unless locked or loading. After a failed load whose authentication is
    // older than the auto-lock time, authenticates again first, as unlock() does: a
    // failure screen left open must not hand out the secrets to whoever comes by later.
    QCoro::Task<> reload();
    // Forgets everything loaded, wiping the listed secrets in place (copies taken from
    // accounts() see zeros afterwards), and stops the background adds, wiping the secrets
    // of the accounts they have yet to save (one being saved at that moment is wiped
    // once its save returns). The pasteboard and its pending clear are left alone.
    Q_INVOKABLE void lock();
    // Restarts the auto-lock countdown while loaded.
    Q_INVOKABLE void noteActivity();

    // Saves the offered accounts that are not already stored (isSameAccount()):
    // listed, or saved by a background add and not listed yet. One that a background add
    // is saving at that moment is waited for, here on the main thread as a save of its
    // own would be, and saved here only if that save fails; one that a background add has
    // yet to save is saved here. Throws CodesStoreError unless loaded, or the vault's
    // error, after listing the accounts saved before it.
    CodesAddResult add(const QList<OTPAccount> &accounts) override;
    // add() for an import of any size: the same choice of accounts, but each account is
    // saved off the main thread, so the app goes on drawing, and `progress` (when given)
    // counts them. An account counts as already present only once it is stored: one
    // that another add is saving at that moment is waited for, and saved here if that
    // save fails. The saved accounts are listed once all are saved (those saved before
    // a failure, once it comes), or when the next load publishes. A lock stops the add
    // (a save it waits for still decides that account). Throws CodesStoreError unless
    // loaded; a failure midway throws CodesAddFailure, which says how many were saved
    // and why the rest were not; the accounts stored by others meanwhile count as
    // already present, not as unsaved.
    QCoro::Task<CodesAddResult> addInBackground(QList<OTPAccount> accounts, CodesAddProgress *progress = nullptr);
    // Saves a changed account and removes the stored copies hidden behind it. Throws
    // CodesStoreError unless loaded or while the account's delete runs, or the vault's
    // error; a failure is reported only while the change is not yet saved, and the list
    // never shows an unsaved change.
    void update(const OTPAccount &account);
    // Removes an account and its hidden copies from the vault and the list, here on the
    // calling thread. Throws CodesStoreError unless loaded or while removeInBackground()
    // deletes the account, or the vault's error; on a failure the account is still stored
    // and listed (only some of its hidden copies may be gone).
    void remove(const QUuid &id);
    // remove() for the tab: the same deletes, run off the main thread (each reads every
    // item of the keyring, which takes long among many accounts), so the app goes on
    // drawing. The account stays listed until the vault has deleted it, and leaves the
    // list then; on a failure it stays, as with remove(). A second delete of the account
    // while one runs starts none of its own: it ends with the first, and with its outcome.
    // While it runs, edits of the account are refused (isRemoving()). A lock, or a load,
    // meanwhile stops nothing: the delete ends in the vault, and a load that read the
    // account before that leaves it out. Throws CodesStoreError unless loaded, or the
    // vault's error.
    QCoro::Task<> removeInBackground(QUuid id);
    // Whether removeInBackground() is deleting the account now.
    [[nodiscard]] bool isRemoving(const QUuid &id) const { return m_removals.contains(id); }

    // Puts the account's code for `at` on the pasteboard, shows the pill and schedules
    // the clear. None while not loaded or for an id that is not listed.
    std::optional<QString> copyCode(const QUuid &id, const QDateTime &at);
    // Clears the pasteboard if it still holds the copied code and nothing else was
    // copied since.
    Q_INVOKABLE void clearCopiedCodeNow();

Q_SIGNALS:
    void loadStateChanged();
    void accountsChanged();
    void filteredAccountsChanged();
    void searchTextChanged();
    void lastCopiedIDChanged();
    void isUnlockingChanged();
    void isSyncingChanged();
    void unlockFailureChanged();
    void unreadableCountChanged();
    // A background add's account was saved, or failed to save, or a lock stopped the
    // adds: an add waiting for another's save looks again.
    void backgroundStepSettled();
    // A delete of removeInBackground() started or ended: isRemoving() may answer otherwise.
    void removingChanged();

private:
    QCoro::Task<> load();
    void noteAuthenticated();
    [[nodiscard]] bool authenticationExpired() const;
    void setLoadState(LoadState state, const QString &failureMessage = {}, const QString &failureAdvice = {});
    void publishAccounts(QList<OTPAccount> accounts);
    void setAccountsInOrder(QList<OTPAccount> accounts);
    void setLastCopiedID(const QUuid &id);
    void setIsUnlocking(bool unlocking);
    void setUnlockFailure(const QString &message);
    void refreshIsSyncing();
    void requireLoaded() const;
    struct BackgroundAdd;
    struct Removal;
    struct Claim {
        enum class Kind { free, stored, beingSaved } kind = Kind::free;
        // While being saved: the add saving it and the account's place in it.
        std::shared_ptr<BackgroundAdd> saver;
        qsizetype at = -1;
    };
    // The offered accounts not yet present in `working` (which grows with them) nor
    // saved by a background add, and how many were left out.
    [[nodiscard]] QList<OTPAccount> notYetPresent(const QList<OTPAccount> &offered, QList<OTPAccount> &working,
                                                  qint64 &skipped) const;
    // Whether another add has stored `account` (listed, or saved and not listed yet), is
    // saving it right now, or neither.
    [[nodiscard]] Claim claimOf(const OTPAccount &account, const BackgroundAdd *asking) const;
    // Lists accounts a background add saved, as a load would list them; while a load runs
    // or after one failed, they wait for the next load to publish. Unless locked.
    void listSaved(const QList<OTPAccount> &saved);
    void setUnreadableCount(qsizetype count);
    // The vault's count as a change it made synchronously left it; a count still running
    // from before is dropped.
    void takeUnreadableCount();
    // Has the vault count the items a load would leave out again, off the main thread, and
    // takes the count unless a load, a lock or a later change came first.
    void followUnreadableCount();
    void forgetSavedUnlisted();
    void deleteHiddenCopies(const QUuid &id);
    // A one-shot timer on the injected clock; replacing or resetting it cancels it.
    std::unique_ptr<ClockTimer> startOnce(std::chrono::milliseconds delay, std::function<void()> action);
    [[nodiscard]] QVariantList accountValues() const;
    [[nodiscard]] QVariantList filteredAccountValues() const;

    std::shared_ptr<CodeVault> m_vault;
    Unlocker &m_unlocker;
    Pasteboard &m_pasteboard;
    Clock &m_clock;
    Timing m_timing;

    LoadState m_loadState = LoadState::locked;
    QString m_loadFailureMessage;
    QString m_loadFailureAdvice;
    QList<OTPAccount> m_accounts;
    QString m_searchText;
    QUuid m_lastCopiedID;
    bool m_isUnlocking = false;
    bool m_isSyncing = false;
    QString m_unlockFailure;
    // The running background adds, each with its accounts and how far each has come.
    std::vector<std::shared_ptr<BackgroundAdd>> m_backgroundAdds;
    // Accounts background adds saved while a load ran or after it failed, listed when the
    // next load publishes; until then stored, as far as the adds are concerned.
    QList<OTPAccount> m_savedUnlisted;
    // The deletes of removeInBackground() running now, by account.
    QHash<QUuid, std::shared_ptr<Removal>> m_removals;
    // Accounts (and hidden copies) such a delete removed while a load ran, which that
    // load may have read before: it leaves them out.
    QSet<QUuid> m_removedUnlisted;
    qsizetype m_unreadableCount = 0;
    // Counts the counts asked for after changes; only the last one asked is taken.
    quint64 m_countsAsked = 0;

    // For each listed account, the ids of the stored copies hidden behind it, in the
    // order they were found.
    QHash<QUuid, QList<QUuid>> m_hiddenCopies;
    // The pasteboard's change count right after our last write of a code.
    std::optional<qint64> m_copiedChangeCount;
    std::unique_ptr<ClockTimer> m_clearTimer;
    std::unique_ptr<ClockTimer> m_pillTimer;
    std::unique_ptr<ClockTimer> m_autoLockTimer;
    // When the device owner last authenticated (clock time); none since the last lock.
    std::optional<QDateTime> m_authenticatedAt;
    // Advanced by every load and every lock; a load publishes only while it is unchanged.
    qint64 m_loadGeneration = 0;
};
