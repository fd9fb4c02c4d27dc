/*
 * Tests CodesStore against in-memory fakes: GatedCodeVault for storage, FakeUnlocker for prompts,
 * FakePasteboard for the clipboard and FakeClock for timers. init gives every row fresh fakes and
 * a store with default timing; accounts come from makeAccount, whose created times are ranked
 * minutes after one fixed instant. Asynchronous calls run through startTask and are waited on with
 * QTRY macros so the event loop turns, while the vault's gates hold a load, save, removal or count
 * at a chosen point so a lock, a reload or another import can be made to overtake it. Groups of
 * copies, adds and imports, deletes, unreadable counts, order and search, copying and auto-lock
 * are covered.
 */
#include "CodesStoreFakes.h"
#include "codes/model/TOTP.h"
#include "codes/store/CodesAddFailure.h"
#include "codes/store/CodesAddProgress.h"
#include "codes/store/CodesStore.h"
#include "codes/store/CodesStoreError.h"
#include "platform/KeychainError.h"
#include "support/FakeClock.h"
#include "support/TaskOutcome.h"
#include "support/TestMain.h"

#include <QSignalSpy>
#include <QTimer>

// Declared so both types can be columns of data tables and be fetched with QFETCH.
Q_DECLARE_METATYPE(std::exception_ptr)
Q_DECLARE_METATYPE(CodesAddResult)

using namespace std::chrono_literals;

namespace {

// The one instant every created time is measured from, so age ranks order accounts: rank 1 is 60 s
// after rank 0.
const QDateTime base(QDate(2026, 1, 5), QTime(8, 0), Qt::UTC);

// Each call draws a new id, so two accounts made with equal arguments differ only in id and, by
// rank, in age.
OTPAccount makeAccount(const QString &issuer, const QString &name, const QByteArray &secret, int ageRank = 0)
{
    OTPAccount account;
    account.id = QUuid::createUuid();
    account.secret = secret;
    account.issuer = issuer;
    account.accountName = name;
    account.createdAt = base.addSecs(ageRank * 60);
    return account;
}

QList<QUuid> idsOf(const QList<OTPAccount> &accounts)
{
    QList<QUuid> ids;
    for (const OTPAccount &account : accounts)
        ids.append(account.id);
    return ids;
}

} // namespace

class TestCodesStore : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FakeClock> m_clock;
    std::shared_ptr<GatedCodeVault> m_vault;
    std::unique_ptr<FakeUnlocker> m_unlocker;
    std::unique_ptr<FakePasteboard> m_pasteboard;
    std::unique_ptr<CodesStore> m_store;

    void makeStore(CodesStore::Timing timing = {})
    {
        m_store = std::make_unique<CodesStore>(m_vault, *m_unlocker, *m_pasteboard, *m_clock, timing);
    }

    // Adds through add() or addInBackground(), waiting for the latter; its error is thrown here.
    CodesAddResult addThrough(bool inBackground, const QList<OTPAccount> &accounts)
    {
        // add() runs on the calling thread, so a failure comes out of it unchanged.
        if (!inBackground)
            return m_store->add(accounts);
        auto outcome = startTask(m_store->addInBackground(accounts));
        // QTRY macros return from the enclosing function when they fail; the lambda gives them a
        // void function to return from, since this one returns a result.
        [&] { QTRY_VERIFY(outcome->finished); }();
        if (outcome->error)
            std::rethrow_exception(outcome->error);
        // A finished task with neither error nor value yields {-1, -1}, which no expected result
        // equals.
        return outcome->value.value_or(CodesAddResult{-1, -1});
    }

    // Rows for tests that must behave the same through add() and addInBackground().
    static void addPathRows()
    {
        QTest::addColumn<bool>("inBackground");
        QTest::newRow("on the main thread") << false;
        QTest::newRow("in the background") << true;
    }

    // Unlocks and waits until the unlock has finished.
    void unlockAndWait()
    {
        // Waits for the task whatever the outcome; callers check the state themselves.
        auto outcome = startTask(m_store->unlock());
        QTRY_VERIFY(outcome->finished);
    }

private Q_SLOTS:
    void init()
    {
        m_clock = std::make_unique<FakeClock>();
        m_vault = std::make_shared<GatedCodeVault>();
        m_unlocker = std::make_unique<FakeUnlocker>();
        m_pasteboard = std::make_unique<FakePasteboard>();
        makeStore();
    }

    // The store goes first, while the vault it was built over still exists.
    void cleanup()
    {
        m_store.reset();
        m_vault.reset();
    }

    void unlockLoadsAndShowsTheOldestOfEachGroupOfCopies()
    {
        OTPAccount original = makeAccount("GitHub", "ada", "key-1", 0);
        OTPAccount recoloured = original; // a copy: differs only in colour, pin, id and age
        recoloured.id = QUuid::createUuid();
        recoloured.colorHex = QStringLiteral("FF0000");
        recoloured.isPinned = true;
        recoloured.createdAt = base.addSecs(600);
        OTPAccount otherDigits = original; // not a copy: different digits
        otherDigits.id = QUuid::createUuid();
        otherDigits.digits = 8;
        otherDigits.createdAt = base.addSecs(60);
        // Put in the vault in no particular order; the load's grouping and sorting decide what is
        // shown.
        m_vault->put(recoloured);
        m_vault->put(original);
        m_vault->put(otherDigits);

        // Spies from before the prompt, to count each change of isUnlocking across the prompt and
        // the load.
        QSignalSpy unlocking(m_store.get(), &CodesStore::isUnlockingChanged);
        unlockAndWait();

        QCOMPARE(m_store->loadState(), CodesStore::LoadState::loaded);
        // The one prompt of an unlock carries this reason.
        QCOMPARE(m_unlocker->reasons, QList<QString>{QStringLiteral("Unlock your 2FA codes")});
        // The vault is prepared once per successful unlock, before its load.
        QCOMPARE(m_vault->m_prepareCalls.load(), 1);
        QCOMPARE(m_store->accounts().size(), 2);
        QVERIFY(m_store->accounts().contains(original));
        QVERIFY(m_store->accounts().contains(otherDigits));
        QCOMPARE(unlocking.count(), 2); // true while prompting and loading, then false
        QVERIFY(!m_store->isUnlocking());

        // Editing the shown one removes the hidden copy from storage, so it does not
        // come back on the next load.
        OTPAccount renamed = original;
        renamed.nickname = QStringLiteral("Work");
        m_store->update(renamed);
        // The hidden copy is deleted within update(), before the next load can read it.
        QVERIFY(!m_vault->stored(recoloured.id));
        // After the reload, the edited row and otherDigits are still the only two rows.
        auto reload = startTask(m_store->reload());
        QTRY_VERIFY(reload->finished);
        QCOMPARE(m_store->accounts().size(), 2);
        QVERIFY(m_store->accounts().contains(renamed));
    }

    void accountsThatDifferInOneLabelAreNotCopies_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("digits") << "digits";
        QTest::newRow("algorithm") << "algorithm";
        QTest::newRow("period") << "period";
        QTest::newRow("issuer") << "issuer";
        QTest::newRow("account name") << "accountName";
    }

    // Each row makes a newer account that differs from the older in one field that changes the
    // codes or the labels; both stay listed, and neither a pin nor a delete of the older one
    // reaches the newer in the vault.
    void accountsThatDifferInOneLabelAreNotCopies()
    {
        QFETCH(QString, field);
        OTPAccount older = makeAccount("GitHub", "ada", "key-1", 0);
        older.nickname = QStringLiteral("Personal");
        OTPAccount newer = older;
        newer.id = QUuid::createUuid();
        newer.createdAt = base.addSecs(60);
        if (field == QLatin1String("digits"))
            newer.digits = 8;
        else if (field == QLatin1String("algorithm"))
            newer.algorithm = OTPAlgorithm::sha256;
        else if (field == QLatin1String("period"))
            newer.period = 60;
        else if (field == QLatin1String("issuer"))
            newer.issuer = QStringLiteral("GitLab");
        else
            newer.accountName = QStringLiteral("bea");
        m_vault->put(older);
        m_vault->put(newer);
        unlockAndWait();

        QCOMPARE(m_store->accounts().size(), 2);
        QVERIFY(m_store->accounts().contains(newer));

        // Deleting or editing one leaves the other alone.
        OTPAccount pinned = older;
        pinned.isPinned = true;
        m_store->update(pinned);
        // The pin of the older account saved without deleting the newer one as its copy.
        QCOMPARE(m_vault->stored(newer.id), std::optional(newer));
        // Removing the older leaves the newer stored and as the only row.
        m_store->remove(older.id);
        QCOMPARE(m_vault->stored(newer.id), std::optional(newer));
        QCOMPARE(idsOf(m_store->accounts()), QList<QUuid>{newer.id});
    }

    // One rule says whether two accounts are one, wherever they meet: a load shows one
    // row for them, and a hand add and an import each leave out the second. What the user
    // sets (nickname, colour, pin, site) does not make another account; what changes the
    // codes or the labels does.
    void oneRuleForTheSameAccount_data()
    {
        // same: whether a change of that one field still leaves the same account.
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("same");
        QTest::newRow("nickname") << "nickname" << true;
        QTest::newRow("colour") << "colour" << true;
        QTest::newRow("pin") << "pin" << true;
        QTest::newRow("site") << "site" << true;
        QTest::newRow("digits") << "digits" << false;
        QTest::newRow("algorithm") << "algorithm" << false;
        QTest::newRow("period") << "period" << false;
        QTest::newRow("issuer") << "issuer" << false;
        QTest::newRow("account name") << "accountName" << false;
    }
    // The first number of a CodesAddResult is what was added and the second what was left out as
    // already present: a copy gives {0, 1}, a distinct account {1, 0}.
    void oneRuleForTheSameAccount()
    {
        QFETCH(QString, field);
        QFETCH(bool, same);
        const OTPAccount original = makeAccount("GitHub", "ada", "key-1", 0);
        // Builds a changed copy of the original with a fresh id, created ageRank minutes after the
        // base.
        const auto variant = [&](int ageRank) {
            OTPAccount changed = original;
            changed.id = QUuid::createUuid();
            changed.createdAt = base.addSecs(ageRank * 60);
            if (field == QLatin1String("nickname"))
                changed.nickname = QStringLiteral("Work");
            else if (field == QLatin1String("colour"))
                changed.colorHex = QStringLiteral("FF0000");
            else if (field == QLatin1String("pin"))
                changed.isPinned = true;
            else if (field == QLatin1String("site"))
                changed.website = QStringLiteral("github.com");
            else if (field == QLatin1String("digits"))
                changed.digits = 8;
            else if (field == QLatin1String("algorithm"))
                changed.algorithm = OTPAlgorithm::sha256;
            else if (field == QLatin1String("period"))
                changed.period = 60;
            else if (field == QLatin1String("issuer"))
                changed.issuer = QStringLiteral("GitLab");
            else
                changed.accountName = QStringLiteral("bea");
            return changed;
        };
        const CodesAddResult expected = same ? CodesAddResult{0, 1} : CodesAddResult{1, 0};
        m_vault->put(original);
        unlockAndWait();

        // Both add paths see the same rule; a distinct account is removed again so the next round
        // starts from the original alone.
        for (const bool inBackground : {false, true}) {
            const OTPAccount offered = variant(1);
            QCOMPARE(addThrough(inBackground, {offered}), expected);
            QCOMPARE(bool(m_vault->stored(offered.id)), !same);
            QCOMPARE(m_store->accounts().size(), same ? 1 : 2);
            // Only a distinct account was stored, so only then is there something to remove.
            if (!same)
                m_store->remove(offered.id);
        }

        // Put straight into the vault, as another program could, and younger than the original, so
        // a reload must group or separate it by the same rule.
        const OTPAccount stored = variant(2);
        m_vault->put(stored);
        auto reload = startTask(m_store->reload());
        QTRY_VERIFY(reload->finished);
        QCOMPARE(m_store->accounts().size(), same ? 1 : 2);
        QVERIFY(idsOf(m_store->accounts()).contains(original.id)); // the oldest stands for a group
        QCOMPARE(idsOf(m_store->accounts()).contains(stored.id), !same);
        // Deleting the row deletes what it stands for.
        m_store->remove(original.id);
        // Removing the row also deleted its hidden copy when the two were the same account.
        QCOMPARE(bool(m_vault->stored(stored.id)), !same);
    }

    // A cancel leaves no message; a failure keeps the unlocker's own text.
    void unlockThatDoesNotAuthenticate_data()
    {
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<QString>("failure");
        QTest::newRow("cancelled") << true << QString();
        QTest::newRow("failed") << false << "Wrong password";
    }

    void unlockThatDoesNotAuthenticate()
    {
        QFETCH(bool, cancelled);
        QFETCH(QString, failure);
        m_vault->put(makeAccount("GitHub", "ada", "key"));
        // Only the first prompt gets this result; later prompts succeed, since nothing else is
        // queued.
        m_unlocker->results = {cancelled ? UnlockResult::cancelled() : UnlockResult::failure(failure)};

        unlockAndWait();

        // The store does not get past the prompt: locked, empty, and neither prepared nor loaded.
        QCOMPARE(m_store->loadState(), CodesStore::LoadState::locked);
        QCOMPARE(m_store->unlockFailure(), failure);
        QVERIFY(!m_store->isUnlocking());
        QVERIFY(m_store->accounts().isEmpty());
        QCOMPARE(m_vault->loadCalls(), 0);
        QCOMPARE(m_vault->m_prepareCalls.load(), 0);

        // The next attempt clears the old message when it starts.
        unlockAndWait();
        // The second prompt succeeds with no queued result, and the old message is gone.
        QCOMPARE(m_store->unlockFailure(), QString());
        QCOMPARE(m_store->loadState(), CodesStore::LoadState::loaded);
    }

    void failedLoadShowsTheFailureAndRetryLoads()
    {
        m_vault->put(makeAccount("GitHub", "ada", "key"));
        // Only the next load fails; the flag clears itself as that load reads it.
        m_vault->failNextLoad();

        unlockAndWait();
        QCOMPARE(m_store->loadState(), CodesStore::LoadState::failed);
        // The message and advice texts the store shows after a failed load.
        QCOMPARE(m_store->loadFailureMessage(), QStringLiteral("Couldn't read your codes from the login keyring."));
        QCOMPARE(m_store->loadFailureAdvice(), CodesStore::loadFailureAdviceText);
        QVERIFY(m_store->accounts().isEmpty());
        // A failed store refuses changes, as a locked one does.
        QVERIFY_THROWS_EXCEPTION(CodesStoreError, m_store->add({makeAccount("X", "y", "z")}));

        // A retry loads again and, within the idle time, does not prompt.
        auto retry = startTask(m_store->reload());
        QTRY_VERIFY(retry->finished);
        QCOMPARE(m_store->loadState(), CodesStore::LoadState::loaded);
        QCOMPARE(m_store->accounts().size(), 1);
        // The advice is cleared once a load succeeds.
        QCOMPARE(m_store->loadFailureAdvice(), QString());
    }

    // Default timing allows 300 s after an authentication before a retry must prompt again: at 299
    // s the retry only loads, at 300 s it prompts first.
    void retryAfterTheIdleTimeAuthenticatesAgain()
    {
        m_vault->put(makeAccount("GitHub", "ada", "key"));
        m_vault->failNextLoad();
        unlockAndWait();
        QCOMPARE(m_store->loadState(), CodesStore::LoadState::failed);

        // Within the idle time of the authentication, Retry only loads.
        m_clock->advance(299s);
        // The early retry's load fails too, keeping the store in the failed state.
        m_vault->failNextLoad();
        auto early = startTask(m_store->reload());
        QTRY_VERIFY(early->finished);
        QCOMPARE(m_store->loadState(), CodesStore::LoadState::failed);
        // Still the unlock's one prompt: the retry did not ask.
        QCOMPARE(m_unlocker->reasons.size(), 1);
        // Loads: the unlock's and the early retry's.
        QCOMPARE(m_vault->loadCalls(), 2);

        // Past it, Retry asks again, and a cancelled prompt loads nothing.
        m_clock->advance(1s);
        // The prompt at 300 s is cancelled, so no load follows.
        m_unlocker->results = {UnlockResult::cancelled()};
        auto refused = startTask(m_store->reload());
        QTRY_VERIFY(refused->finished);
        QCOMPARE(m_unlocker->reasons,
                 (QList<QString>{QStringLiteral("Unlock your 2FA codes"), QStringLiteral("Unlock your 2FA codes")}));
        // Still two loads: the cancelled retry read nothing.
        QCOMPARE(m_vault->loadCalls(), 2);
        QCOMPARE(m_store->loadState(), CodesStore::LoadState::failed);
        QVERIFY(m_store->accounts().isEmpty());

        // No result is queued now, so this retry prompts, succeeds and loads.
        auto confirmed = startTask(m_store->reload());
        QTRY_VERIFY(confirmed->finished);
        // A third prompt: the cancelled one did not count as an authentication.
        QCOMPARE(m_unlocker->reasons.size(), 3);
        QCOMPARE(m_store->loadState(), CodesStore::LoadState::loaded);
        QCOMPARE(m_store->accounts().size(), 1);
    }

    // A failed load after a good one clears the list shown before.
    void failedReloadForgetsTheListedAccounts()
    {
        m_vault->put(makeAccount("GitHub", "ada", "key"));
        unlockAndWait();
        QCOMPARE(m_store->accounts().size(), 1);

        // Only the reload's load fails.
        m_vault->failNextLoad();
        QSignalSpy accountsChanged(m_store.get(), &CodesStore::accountsChanged);
        auto retry = startTask(m_store->reload());
        QTRY_VERIFY(retry->finished);
        QCOMPARE(m_store->loadState(), CodesStore::LoadState::failed);
        QVERIFY(m_store->accounts().isEmpty());
        QVERIFY(m_store->filteredAccounts().isEmpty());
        // The list is emptied with one signal.
        QCOMPARE(accountsChanged.count(), 1);
    }

    void everyLoadRereadsIsSyncing_data()
    {
        QTest::addColumn<bool>("loadFails");
        QTest::newRow("load succeeds") << false;
        QTest::newRow("load fails") << true;
    }

    // isSyncing is taken from the vault on each load, even one that fails; the spy counts one
    // change per flip.
    void everyLoadRereadsIsSyncing()
    {
        QFETCH(bool, loadFails);
        QVERIFY(!m_store->isSyncing());
        // The vault starts keeping the accounts in sync after the store was built.
        m_vault->m_syncing = true;
        // Failing the load must not keep the store from rereading the flag.
        if (loadFails)
            m_vault->failNextLoad();
        QSignalSpy syncing(m_store.get(), &CodesStore::isSyncingChanged);
        unlockAndWait();
        QVERIFY(m_store->isSyncing());
        // One change, from false to true, at the unlock's load.
        QCOMPARE(syncing.count(), 1);

        m_vault->m_syncing = false;
        auto reload = startTask(m_store->reload());
        QTRY_VERIFY(reload->finished);
        QVERIFY(!m_store->isSyncing());
        // A second change, back to false, at the reload.
        QCOMPARE(syncing.count(), 2);
    }

    // A reload of a locked store returns without reading the vault.
    void reloadDoesNothingWhileLocked()
    {
        auto reload = startTask(m_store->reload());
        QTRY_VERIFY(reload->finished);
        QCOMPARE(m_store->loadState(), CodesStore::LoadState::locked);
        QCOMPARE(m_vault->loadCalls(), 0);
    }

    void lockDropsTheRunningLoadAndOnlyTheNewestPublishes()
    {
        const OTPAccount first = makeAccount("GitHub", "ada", "key-1");
        m_vault->put(first);
        unlockAndWait();
        // From here loads wait at gates numbered by call: the unlock's was call 0, the reload's
        // will be 1, the next unlock's 2.
        m_vault->holdLoads();

        // Load 1 reads the vault with one account, then is made stale by a lock.
        auto staleReload = startTask(m_store->reload());
        // The stale load has taken its snapshot and waits at gate 1.
        QTRY_COMPARE(m_vault->loadCalls(), 2);
        // The lock empties the list at once, without waiting for the load.
        m_store->lock();
        QCOMPARE(m_store->loadState(), CodesStore::LoadState::locked);
        QVERIFY(m_store->accounts().isEmpty());

        // Load 2 reads two accounts.
        const OTPAccount second = makeAccount("GitLab", "ada", "key-2", 1);
        // Added after the stale load's snapshot, so only a later load can see it.
        m_vault->put(second);
        // No result is queued, so this unlock's prompt succeeds and it starts load 2.
        auto unlock = startTask(m_store->unlock());
        // The stale load returns its one account, which the store drops.
        m_vault->openGate(1);
        QTRY_VERIFY(staleReload->finished);
        // Load 2 has started and waits at gate 2.
        QTRY_COMPARE(m_vault->loadCalls(), 3);
        // Still loading and empty: the stale result was not published.
        QCOMPARE(m_store->loadState(), CodesStore::LoadState::loading);
        QVERIFY(m_store->accounts().isEmpty());

        // Only the newest load's list reaches the store.
        m_vault->openGate(2);
        QTRY_VERIFY(unlock->finished);
        QCOMPARE(m_store->loadState(), CodesStore::LoadState::loaded);
        // Both accounts, in display order.
        QCOMPARE(idsOf(m_store->accounts()), (QList<QUuid>{first.id, second.id}));
        QVERIFY(!m_store->isUnlocking());
    }

    void lockAfterAuthenticationKeepsTheStoreLocked()
    {
        m_vault->put(makeAccount("GitHub", "ada", "key"));
        // Preparation after the prompt waits for the test's release.
        m_vault->m_holdPrepare = true;
        auto unlock = startTask(m_store->unlock());
        // The owner has authenticated; the screen locks while the vault is prepared.
        QTRY_COMPARE(m_vault->m_prepareCalls.load(), 1);
        // The lock comes between the authentication and the load.
        m_store->lock();
        // Prepared, but the store is locked by now, so the unlock ends without loading.
        m_vault->m_prepareGate.release();
        QTRY_VERIFY(unlock->finished);
        // No load ran at all, not even one whose result was dropped.
        QCOMPARE(m_vault->loadCalls(), 0);
        QCOMPARE(m_store->loadState(), CodesStore::LoadState::locked);
        QVERIFY(m_store->accounts().isEmpty());
        QVERIFY(!m_store->isUnlocking());
    }

    void unlockWhileAPromptIsOpenDoesNothing()
    {
        // The prompt stays open until release().
        m_unlocker->held = true;
        auto first = startTask(m_store->unlock());
        QTRY_COMPARE(m_unlocker->openPrompts, 1);
        // A second unlock while the first prompt is open returns at once, asking nothing.
        auto second = startTask(m_store->unlock());
        QTRY_VERIFY(second->finished);
        // One prompt only: the second unlock never reached the unlocker.
        QCOMPARE(m_unlocker->reasons.size(), 1);
        m_unlocker->release();
        QTRY_VERIFY(first->finished);
        QCOMPARE(m_store->loadState(), CodesStore::LoadState::loaded);
    }

    // Each authorize takes the next queued result: success, then a cancel, then a failure.
    void authorizeOnALoadedStore()
    {
        unlockAndWait();
        // Queued after the unlock, whose prompt took nothing from the queue.
        m_unlocker->results = {UnlockResult::success(), UnlockResult::cancelled(),
                               UnlockResult::failure(QStringLiteral("No"))};

        auto confirmed = startTask(m_store->authorize(QStringLiteral("Export your codes")));
        QTRY_VERIFY(confirmed->finished);
        QCOMPARE(confirmed->value, std::optional(true));
        QCOMPARE(m_unlocker->reasons.last(), QStringLiteral("Export your codes"));

        // A cancelled confirmation is false and sets no failure message.
        auto cancelled = startTask(m_store->authorize(QStringLiteral("Export your codes")));
        QTRY_VERIFY(cancelled->finished);
        QCOMPARE(cancelled->value, std::optional(false));
        QCOMPARE(m_store->unlockFailure(), QString());

        // A failed one is false and keeps the unlocker's text as the store's failure.
        auto failed = startTask(m_store->authorize(QStringLiteral("Export your codes")));
        QTRY_VERIFY(failed->finished);
        QCOMPARE(failed->value, std::optional(false));
        // Reported, but the store stays loaded.
        QCOMPARE(m_store->unlockFailure(), QStringLiteral("No"));
        QCOMPARE(m_store->loadState(), CodesStore::LoadState::loaded);
        QVERIFY(!m_store->isUnlocking());
        QCOMPARE(m_vault->loadCalls(), 1); // re-confirming never reloads
    }

    // A second authorize while the first's prompt is open answers false at once and asks nothing.
    void authorizeWhileAPromptIsOpenFailsAtOnce()
    {
        unlockAndWait();
        m_unlocker->held = true;
        auto first = startTask(m_store->authorize(QStringLiteral("Export")));
        QTRY_COMPARE(m_unlocker->openPrompts, 1);
        // Started while the first prompt is held open.
        auto second = startTask(m_store->authorize(QStringLiteral("Export")));
        QTRY_VERIFY(second->finished);
        QCOMPARE(second->value, std::optional(false));
        QCOMPARE(m_unlocker->reasons.size(), 2); // the unlock's and the first authorize's
        m_unlocker->release();
        QTRY_VERIFY(first->finished);
        QCOMPARE(first->value, std::optional(true));
    }

    // Authorizing a locked store unlocks it; the answer is whether that unlock loaded.
    void authorizeOnALockedStoreUnlocks_data()
    {
        QTest::addColumn<bool>("loadFails");
        QTest::newRow("load succeeds") << false;
        QTest::newRow("load fails") << true;
    }

    void authorizeOnALockedStoreUnlocks()
    {
        QFETCH(bool, loadFails);
        if (loadFails)
            m_vault->failNextLoad();
        // The unlock prompt is the only one: its reason, not the export's, is asked.
        auto outcome = startTask(m_store->authorize(QStringLiteral("Export your codes")));
        QTRY_VERIFY(outcome->finished);
        QCOMPARE(m_unlocker->reasons, QList<QString>{QStringLiteral("Unlock your 2FA codes")});
        // A failed load after a successful prompt still answers false.
        QCOMPARE(outcome->value, std::optional(!loadFails));
    }

    void addSkipsWhatIsAlreadyPresent_data() { addPathRows(); }
    // Four are offered: a copy differing only by nickname, another account reusing a listed id,
    // and one new account twice. Only the first fresh one is saved, so the result is {1, 3}.
    void addSkipsWhatIsAlreadyPresent()
    {
        QFETCH(bool, inBackground);
        const OTPAccount listed = makeAccount("GitHub", "ada", "key-1");
        m_vault->put(listed);
        unlockAndWait();

        OTPAccount renamedCopy = listed; // same secret, issuer and name, other nickname and id
        renamedCopy.id = QUuid::createUuid();
        renamedCopy.nickname = QStringLiteral("Work");
        // Its fields differ from the listed account's, but its id is already listed, so it is left
        // out.
        OTPAccount sameId = makeAccount("Other", "bob", "key-9");
        sameId.id = listed.id;
        // Offered twice below; the second is left out once the first is in.
        const OTPAccount fresh = makeAccount("GitLab", "ada", "key-2");

        const CodesAddResult result = addThrough(inBackground, {renamedCopy, sameId, fresh, fresh});
        QCOMPARE(result, (CodesAddResult{1, 3}));
        // One save reached the vault; every skip was decided before saving.
        QCOMPARE(m_vault->saveCalls(), 1);
        QCOMPARE(m_vault->stored(fresh.id), std::optional(fresh));
        QCOMPARE(idsOf(m_store->accounts()), (QList<QUuid>{listed.id, fresh.id}));
    }

    void addThatFailsMidwayKeepsWhatWasSaved_data() { addPathRows(); }
    // Five offered, with two saves allowed: the third save fails, and only the first two remain
    // listed and stored.
    void addThatFailsMidwayKeepsWhatWasSaved()
    {
        QFETCH(bool, inBackground);
        unlockAndWait();
        QList<OTPAccount> offered;
        for (int i = 0; i < 5; ++i)
            offered.append(makeAccount(QStringLiteral("Service %1").arg(i), "ada", QByteArray("key-") + char('a' + i)));
        // The fake's check decrements as it tests: 2 passes and leaves 1, 1 passes and leaves 0, 0
        // fails.
        m_vault->setSavesLeft(2);
        // Set after the unlock, so only a reread of the vault can make the store report syncing.
        m_vault->m_syncing = true;

        // In the background the failure is wrapped in CodesAddFailure; on the main thread the
        // vault's own exception comes out unchanged.
        if (inBackground)
            QVERIFY_THROWS_EXCEPTION(CodesAddFailure, addThrough(inBackground, offered));
        else
            QVERIFY_THROWS_EXCEPTION(GatedCodeVault::Failure, addThrough(inBackground, offered));
        // The two saved ones are listed, in the order offered.
        QCOMPARE(idsOf(m_store->accounts()), (QList<QUuid>{offered[0].id, offered[1].id}));
        QCOMPARE(m_vault->storedCount(), 2);
        QVERIFY(m_store->isSyncing()); // refreshed from the vault before the error goes up
    }

    // A failed import says how many it saved and why it saved no more, in the keyring's
    // own words where it gave any.
    void aFailedImportTellsHowManyWereSavedAndWhy_data()
    {
        // error is what the failing save throws; reason is how the failure describes it.
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<QString>("reason");

        // The failure's reason comes from the error's message, after a fixed prefix.
        const KeychainError locked(QStringLiteral("save"), 2, QStringLiteral("The default keyring is locked."));
        const QString noService = QStringLiteral("There is no Secret Service to keep passwords in.");
        const KeychainError gone(QStringLiteral("save"), 39, noService, noService);
        const KeychainError full(QStringLiteral("save"), 0, QStringLiteral("No space left on device"));
        QTest::newRow("keyring locked") << std::make_exception_ptr(locked)
                                        << QStringLiteral("Keyring save failed: The default keyring is locked.");
        QTest::newRow("no Secret Service")
            << std::make_exception_ptr(gone) << QStringLiteral("Keyring save failed: ") + noService;
        QTest::newRow("disk full") << std::make_exception_ptr(full)
                                   << QStringLiteral("Keyring save failed: No space left on device");
        // A plain runtime_error carries no keyring message, so a fixed text stands in as the
        // reason.
        QTest::newRow("no reason given") << std::make_exception_ptr(std::runtime_error("vault failure"))
                                         << QStringLiteral("The keyring gave no reason.");
    }
    // The listed account is skipped, leaving four to save; three saves pass and the fourth throws
    // the row's error.
    void aFailedImportTellsHowManyWereSavedAndWhy()
    {
        QFETCH(std::exception_ptr, error);
        QFETCH(QString, reason);
        const OTPAccount listed = makeAccount("GitHub", "ada", "key-1");
        m_vault->put(listed);
        unlockAndWait();
        // The already listed account leads the offered list and is left out.
        QList<OTPAccount> offered{listed};
        for (int i = 0; i < 4; ++i)
            offered.append(makeAccount(QStringLiteral("Service %1").arg(i), "ada", QByteArray("key-") + char('a' + i)));
        // Three saves pass; the fourth throws.
        m_vault->setSavesLeft(3);
        // The failing save throws this in place of the fake's own Failure.
        m_vault->setSaveError(error);

        auto outcome = startTask(m_store->addInBackground(offered));
        QTRY_VERIFY(outcome->finished);
        QVERIFY(outcome->error);
        try {
            std::rethrow_exception(outcome->error);
        } catch (const CodesAddFailure &failure) {
            QCOMPARE(failure.saved(), 3);
            QCOMPARE(failure.total(), 4); // the one already listed was never to be saved
            QCOMPARE(failure.reason(), reason);
            // The detail joins the count sentence and the reason.
            QCOMPARE(failure.detail(), QStringLiteral("Saved 3 of 4; the rest weren't saved. ") + reason);
        } catch (...) {
            QFAIL(outcome->errorText().constData());
        }
        // Four stored: the listed one and the three saved.
        QCOMPARE(m_vault->storedCount(), 4);
        QCOMPARE(m_store->accounts().size(), 4);
    }

    // The saves run off the main thread: each waits for a release that only happens while QTRY
    // turns this thread's event loop, and the fake gives up after 20 s.
    void anImportSavesWhileTheEventLoopTurnsAndCountsItsProgress()
    {
        const OTPAccount listed = makeAccount("GitHub", "ada", "key-1");
        m_vault->put(listed);
        unlockAndWait();
        // Three to save; the listed one is left out before any save.
        const QList<OTPAccount> offered{makeAccount("Alpha", "ada", "key-a"), makeAccount("Beta", "ada", "key-b"),
                                        makeAccount("Gamma", "ada", "key-c"), listed};
        // Each save now waits for one release of m_saveGate.
        m_vault->m_holdSaves = true;
        // Shared with the import, which reports into it as it goes.
        CodesAddProgress progress;
        QSignalSpy changes(&progress, &CodesAddProgress::changed);

        auto outcome = startTask(m_store->addInBackground(offered, &progress));
        // The saves wait for this loop: they can only be let through if it turns.
        QTRY_COMPARE(progress.total(), 3);
        QCOMPARE(progress.done(), 0);
        QCOMPARE(progress.text(), QStringLiteral("Importing 0 of 3\u2026"));
        QVERIFY(!outcome->finished);
        // One release per save: done follows the count of releases while the total stays 3.
        for (int saved = 1; saved <= 2; ++saved) {
            m_vault->m_saveGate.release();
            QTRY_COMPARE(progress.done(), saved);
            QCOMPARE(progress.total(), 3);
            QVERIFY(!outcome->finished);
        }
        m_vault->m_saveGate.release();
        QTRY_VERIFY(outcome->finished);
        QVERIFY2(!outcome->error, outcome->errorText().constData());

        QCOMPARE(outcome->value, std::optional(CodesAddResult{3, 1}));
        QCOMPARE(m_vault->storedCount(), 4);
        QCOMPARE(m_store->accounts().size(), 4);
        QVERIFY(!progress.running());
        QCOMPARE(progress.text(), QString());
        // 1 start, 3 saves and 1 end make 5 signals.
        QCOMPARE(changes.count(), 5); // started, each save, ended
    }

    // Each import counts its own accounts, whatever else runs beside it.
    void twoImportsAtOnceEachCountTheirOwn()
    {
        // Two imports at once, of 3 and 120 accounts, each reporting to its own progress.
        unlockAndWait();
        QList<OTPAccount> first;
        QList<OTPAccount> second;
        for (int i = 0; i < 3; ++i)
            first.append(makeAccount(QStringLiteral("First %1").arg(i), "ada", QByteArray("first-") + char('a' + i)));
        // Many more than the first, so each total is easy to tell apart.
        for (int i = 0; i < 120; ++i)
            second.append(makeAccount(QStringLiteral("Second %1").arg(i), "bo", "second-" + QByteArray::number(i)));
        // Saves wait at the gate; two releases let exactly two through between both imports.
        m_vault->m_holdSaves = true;
        CodesAddProgress firstProgress;
        CodesAddProgress secondProgress;

        // Both are started before any save is let through.
        auto one = startTask(m_store->addInBackground(first, &firstProgress));
        auto two = startTask(m_store->addInBackground(second, &secondProgress));
        QCOMPARE(firstProgress.text(), QStringLiteral("Importing 0 of 3\u2026"));
        QCOMPARE(secondProgress.text(), QStringLiteral("Importing 0 of 120\u2026"));
        // Two saves go through; which import's they are is the threads' business.
        m_vault->m_saveGate.release(2);
        // The sum shows both releases were used, whichever import got them.
        QTRY_COMPARE(firstProgress.done() + secondProgress.done(), 2);
        QCOMPARE(firstProgress.total(), 3);
        QCOMPARE(secondProgress.total(), 120);
        QCOMPARE(firstProgress.text(), QStringLiteral("Importing %1 of 3\u2026").arg(firstProgress.done()));
        QCOMPARE(secondProgress.text(), QStringLiteral("Importing %1 of 120\u2026").arg(secondProgress.done()));

        // Saves that start after this skip the gate; those already waiting still need a release
        // each.
        m_vault->m_holdSaves = false;
        // Two more releases, for saves that entered the wait before the hold was lifted; any
        // permit not taken is left unused.
        m_vault->m_saveGate.release(2);
        QTRY_VERIFY(one->finished && two->finished);
        // Each import reports all of its own accounts added and none left out.
        QCOMPARE(one->value, std::optional(CodesAddResult{3, 0}));
        QCOMPARE(two->value, std::optional(CodesAddResult{120, 0}));
        QCOMPARE(m_store->accounts().size(), 123);
    }

    // An account is "already in Varnelo" only once it is stored. One that another add
    // is saving waits for that save; if it fails, the add that waited saves it.
    void anAccountBeingSavedElsewhereCountsAsPresentOnlyOnceStored_data()
    {
        // Whether the first import's save of the account throws.
        QTest::addColumn<bool>("firstSaveFails");
        QTest::newRow("the other import stores it") << false;
        QTest::newRow("the other import fails to store it") << true;
    }
    // The first import's save is held; a second import offers the same account under another id
    // and must wait for how that save ends.
    void anAccountBeingSavedElsewhereCountsAsPresentOnlyOnceStored()
    {
        QFETCH(bool, firstSaveFails);
        unlockAndWait();
        const OTPAccount offered = makeAccount("Alpha", "ada", "key-a");
        // Only the first import's id fails; the copy under the new id saves normally.
        m_vault->failSave(offered.id, firstSaveFails);
        m_vault->m_holdSaves = true;
        // Its save waits at the gate.
        auto first = startTask(m_store->addInBackground({offered}));

        // The same account offered again meanwhile, under another id.
        OTPAccount again = offered;
        again.id = QUuid::createUuid();
        auto second = startTask(m_store->addInBackground({again}));
        // The second import is waiting on the first's save, not reporting the account present.
        QVERIFY(!second->finished);

        m_vault->m_holdSaves = false;
        // Lets the first import's save through.
        m_vault->m_saveGate.release();
        QTRY_VERIFY(first->finished && second->finished);
        QCOMPARE(bool(first->error), firstSaveFails);
        QVERIFY2(!second->error, second->errorText().constData());
        // The first failed, so the second saved its own copy: one added, none left out.
        if (firstSaveFails) {
            QCOMPARE(second->value, std::optional(CodesAddResult{1, 0}));
            QCOMPARE(m_vault->stored(again.id), std::optional(again));
            QCOMPARE(idsOf(m_store->accounts()), QList<QUuid>{again.id});
        } else {
            QCOMPARE(second->value, std::optional(CodesAddResult{0, 1}));
            QCOMPARE(idsOf(m_store->accounts()), QList<QUuid>{offered.id});
        }
        QCOMPARE(m_vault->storedCount(), 1);
    }

    // An account added by hand while an import has it in hand is stored once: a save the
    // import is running decides, as it would for another import, and each side counts
    // what it did. Never reported present and lost, never stored twice.
    void aHandAddOfAnAccountAnImportHasInHandIsStoredOnce_data()
    {
        // importIsSavingIt: whether the import's gated save is of the same account or of one
        // before it. The results give added and left out for each side.
        QTest::addColumn<bool>("importIsSavingIt");
        QTest::addColumn<bool>("importSaveFails");
        QTest::addColumn<CodesAddResult>("byHand");
        QTest::addColumn<CodesAddResult>("byImport");
        // The import is saving another account, so the hand add stores it first and the import
        // then leaves it out.
        QTest::newRow("the import has yet to save it")
            << false << false << CodesAddResult{1, 0} << CodesAddResult{1, 1};
        QTest::newRow("the import is saving it, and stores it")
            << true << false << CodesAddResult{0, 1} << CodesAddResult{1, 0};
        // The import's save fails, so the hand add stores the account and the import leaves it
        // out, without reporting an error.
        QTest::newRow("the import is saving it, and fails")
            << true << true << CodesAddResult{1, 0} << CodesAddResult{0, 1};
    }
    // Whatever the order, the account ends up stored once, listed once, and counted as added by
    // exactly one side.
    void aHandAddOfAnAccountAnImportHasInHandIsStoredOnce()
    {
        QFETCH(bool, importIsSavingIt);
        QFETCH(bool, importSaveFails);
        QFETCH(CodesAddResult, byHand);
        QFETCH(CodesAddResult, byImport);
        unlockAndWait();
        const OTPAccount before = makeAccount("Before", "ada", "key-0");
        const OTPAccount offered = makeAccount("Alpha", "ada", "key-a");
        // Only the import's id can fail; the hand-made copy's save always passes.
        m_vault->failSave(offered.id, importSaveFails);
        m_vault->m_holdSaves = true;
        CodesAddProgress progress;
        // Either just the account, so its save is the one held, or an account before it, whose
        // save is.
        auto import = startTask(m_store->addInBackground(
            importIsSavingIt ? QList<OTPAccount>{offered} : QList<OTPAccount>{before, offered}, &progress));
        // Running means the import has started, with its first save waiting at the gate.
        QTRY_VERIFY(progress.running());

        // The import's save may finish now, on its thread; the import can only learn so
        // once this loop turns again, after the hand add.
        m_vault->m_holdSaves = false;
        m_vault->m_saveGate.release();
        OTPAccount handMade = offered;
        handMade.id = QUuid::createUuid();
        // add() runs on this thread, so it returns before the import learns of its own save.
        QCOMPARE(m_store->add({handMade}), byHand);
        QTRY_VERIFY(import->finished);

        QVERIFY2(!import->error, import->errorText().constData());
        QCOMPARE(import->value, std::optional(byImport));
        // Whichever side added the account decides which id is stored.
        const QUuid kept = byHand.added == 1 ? handMade.id : offered.id;
        QCOMPARE(m_vault->stored(kept), std::optional(kept == offered.id ? offered : handMade));
        // One account stored, or two when the import also stored the one before it.
        QCOMPARE(m_vault->storedCount(), importIsSavingIt ? 1 : 2);
        QCOMPARE(idsOf(m_store->accounts()).count(kept), 1);
        QCOMPARE(m_store->accounts().size(), importIsSavingIt ? 1 : 2);
    }

    // An import that waits for another's save of an account still learns how that save
    // ended after a lock has stopped it: what the other stored is present, not unsaved.
    void aLockDoesNotHideWhatAnotherImportStored_data()
    {
        // Whether the first import's save of the shared account fails.
        QTest::addColumn<bool>("otherSaveFails");
        QTest::newRow("the other import stores it") << false;
        QTest::newRow("the other import fails to store it") << true;
    }
    // The second import waits on the first's save of the same account; a lock comes while that
    // save is held. If the save stored the account, the second reports it present; if it failed,
    // the second ends with the locked reason, having saved nothing.
    void aLockDoesNotHideWhatAnotherImportStored()
    {
        QFETCH(bool, otherSaveFails);
        unlockAndWait();
        const OTPAccount offered = makeAccount("Alpha", "ada", "key-a");
        OTPAccount again = offered;
        again.id = QUuid::createUuid();
        // Only the first import's id is made to fail.
        m_vault->failSave(offered.id, otherSaveFails);
        m_vault->m_holdSaves = true;
        auto first = startTask(m_store->addInBackground({offered}));
        // Offers the same account under another id, so it waits on the first's save.
        auto second = startTask(m_store->addInBackground({again}));

        // Locked while the first's save is held.
        m_store->lock();
        m_vault->m_holdSaves = false;
        // One release: only the first's save is at the gate.
        m_vault->m_saveGate.release();
        QTRY_VERIFY(first->finished && second->finished);

        QCOMPARE(bool(first->error), otherSaveFails);
        // The first failed and the store is locked, so the second could not save its own copy
        // either.
        if (otherSaveFails) {
            QVERIFY(second->error);
            try {
                std::rethrow_exception(second->error);
            } catch (const CodesAddFailure &failure) {
                QCOMPARE(failure.saved(), 0);
                QCOMPARE(failure.total(), 1);
                QCOMPARE(failure.reason(), CodesAddFailure::lockedReason);
            } catch (...) {
                QFAIL(second->errorText().constData());
            }
        } else {
            QVERIFY2(!second->error, second->errorText().constData());
            QCOMPARE(second->value, std::optional(CodesAddResult{0, 1}));
        }
        // Stored once when the first save passed; otherwise nothing.
        QCOMPARE(m_vault->storedCount(), otherSaveFails ? 0 : 1);
    }

    // What an import saved while the store could not load stays known as stored: another
    // import that reaches the same account then leaves it out.
    void whatAnImportSavedWhileTheLoadFailedIsNotSavedAgain()
    {
        // One import saves the account while the store has failed to load; a second import that
        // reaches the same account under another id afterwards must leave it out, though no load
        // has listed it.
        unlockAndWait();
        const OTPAccount first = makeAccount("First", "ada", "key-1");
        const OTPAccount offered = makeAccount("Alpha", "ada", "key-a");
        OTPAccount again = offered;
        again.id = QUuid::createUuid();
        // Each held save waits until its own release.
        m_vault->holdSaveOf(first.id);
        m_vault->holdSaveOf(offered.id);
        // Saves first, then again; the save of first waits.
        auto longer = startTask(m_store->addInBackground({first, again}));
        auto shorter = startTask(m_store->addInBackground({offered}));
        // The reload's load fails, leaving the store failed while both imports are running.
        m_vault->failNextLoad();
        auto reload = startTask(m_store->reload());
        QTRY_VERIFY(reload->finished);
        QCOMPARE(m_store->loadState(), CodesStore::LoadState::failed);

        // The shorter import saves the account and ends with one added.
        m_vault->releaseSaveOf(offered.id);
        QTRY_VERIFY(shorter->finished);
        QCOMPARE(shorter->value, std::optional(CodesAddResult{1, 0}));
        // The longer import saves first, then reaches again.
        m_vault->releaseSaveOf(first.id);
        QTRY_VERIFY(longer->finished);

        QVERIFY2(!longer->error, longer->errorText().constData());
        // One added, first; one left out, again, since its account was stored by the shorter
        // import.
        QCOMPARE(longer->value, std::optional(CodesAddResult{1, 1}));
        QCOMPARE(m_vault->storedCount(), 2);
        // The copy under the second id never reached the vault.
        QVERIFY(!m_vault->stored(again.id));
        // A retry loads the two stored accounts.
        auto retry = startTask(m_store->reload());
        QTRY_VERIFY(retry->finished);
        QCOMPARE(m_store->loadState(), CodesStore::LoadState::loaded);
        QCOMPARE(m_store->accounts().size(), 2);
    }

    // The copy of each secret an import hands to the vault is its own, made on the
    // worker thread, and wiped there once saved: none is left in freed memory.
    void anImportWipesTheCopyOfEachSecretItSaved()
    {
        // Each secret handed to save() is kept sharing its buffer, so its bytes after the import
        // show whether the import wiped them.
        unlockAndWait();
        const QList<OTPAccount> offered{makeAccount("Alpha", "ada", "key-a"), makeAccount("Beta", "ada", "key-b")};
        // The vault detaches its own copy before keeping the handed one, so the stored secrets are
        // not wiped with it.
        m_vault->m_keepGivenSecrets = true;

        auto outcome = startTask(m_store->addInBackground(offered));
        QTRY_VERIFY(outcome->finished);

        QCOMPARE(outcome->value, std::optional(CodesAddResult{2, 0}));
        // One kept buffer per saved account.
        const QList<QByteArray> given = m_vault->givenSecrets();
        QCOMPARE(given.size(), 2);
        // Each five-byte secret, such as "key-a", is now five zero bytes.
        for (const QByteArray &secret : given)
            QCOMPARE(secret, QByteArray(5, '\0'));
        // The vault's own copies and the caller's are untouched.
        QCOMPARE(m_vault->stored(offered[0].id), std::optional(offered[0]));
        QCOMPARE(offered[1].secret, QByteArray("key-b"));
    }

    // A lock stops an import: it keeps no account it has yet to save (their secrets go
    // with the lock), and says how far it came. The save running at the lock still ends.
    void aLockStopsAnImport()
    {
        // Three offered; the first save is held when the lock comes, and the import then saves no
        // more.
        unlockAndWait();
        const QList<OTPAccount> offered{makeAccount("Alpha", "ada", "key-a"), makeAccount("Beta", "ada", "key-b"),
                                        makeAccount("Gamma", "ada", "key-c")};
        // The first save waits at the gate.
        m_vault->m_holdSaves = true;
        CodesAddProgress progress;
        auto outcome = startTask(m_store->addInBackground(offered, &progress));
        QTRY_VERIFY(progress.running());

        // Locked while the first save waits.
        m_store->lock();
        // Three releases, one for every save that could reach the gate; only the one already
        // waiting uses one.
        m_vault->m_saveGate.release(3);
        QTRY_VERIFY(outcome->finished);
        QVERIFY(outcome->error);
        try {
            std::rethrow_exception(outcome->error);
        } catch (const CodesAddFailure &failure) {
            // One saved out of three, ended by the lock.
            QCOMPARE(failure.saved(), 1);
            QCOMPARE(failure.total(), 3);
            QCOMPARE(failure.reason(), CodesAddFailure::lockedReason);
        } catch (...) {
            QFAIL(outcome->errorText().constData());
        }
        // The one saving at the lock is stored whole; the others never reached the vault.
        QCOMPARE(m_vault->storedCount(), 1);
        QCOMPARE(m_vault->stored(offered[0].id), std::optional(offered[0]));
        QCOMPARE(m_store->loadState(), CodesStore::LoadState::locked);
        QVERIFY(m_store->accounts().isEmpty());
        QVERIFY(!progress.running());

        // No longer needed: the unlock's load reads without saving.
        m_vault->m_holdSaves = false;
        unlockAndWait();
        QCOMPARE(idsOf(m_store->accounts()), QList<QUuid>{offered[0].id});
    }

    // A save that ends after a load has read the vault is listed when that load
    // publishes, not only at the next one.
    void anAccountSavedAfterALoadReadTheVaultIsListed_data()
    {
        // Whether the load comes from a reload or from an unlock after a lock.
        QTest::addColumn<bool>("throughALock");
        QTest::newRow("a reload") << false;
        QTest::newRow("a lock and an unlock") << true;
    }
    // A load reads the vault before an import's save ends, then publishes after it; the saved
    // account must be in what it publishes.
    void anAccountSavedAfterALoadReadTheVaultIsListed()
    {
        QFETCH(bool, throughALock);
        unlockAndWait();
        const OTPAccount listed = makeAccount("Listed", "ada", "key-0");
        // Saved on the main thread, so the vault holds one account when the import starts.
        QCOMPARE(m_store->add({listed}), (CodesAddResult{1, 0}));
        const OTPAccount offered = makeAccount("Alpha", "ada", "key-a");
        // The import's save waits at the gate.
        m_vault->m_holdSaves = true;
        CodesAddProgress progress;
        auto import = startTask(m_store->addInBackground({offered}, &progress));
        QTRY_VERIFY(progress.running());

        // The unlock's load was call 0, so this load is call 1 and waits at gate 1.
        m_vault->holdLoads();
        if (throughALock)
            m_store->lock();
        // Locking first makes the load come from an unlock instead of a reload.
        auto loading = startTask(throughALock ? m_store->unlock() : m_store->reload());
        QTRY_COMPARE(m_vault->loadCalls(), 2); // the read has happened, without the import's account
        // The import's save ends while the load is held with its snapshot.
        m_vault->m_saveGate.release();
        QTRY_VERIFY(import->finished);
        QCOMPARE(m_vault->storedCount(), 2);
        // The load publishes after the save: the listed and the saved account.
        m_vault->openGate(1);
        QTRY_VERIFY(loading->finished);

        QCOMPARE(m_store->loadState(), CodesStore::LoadState::loaded);
        QCOMPARE(m_store->accounts().size(), 2);
        QVERIFY(idsOf(m_store->accounts()).contains(offered.id));
    }

    // An import saves an account the list does not show yet, though the vault holds it
    // under another id (another program stored it). The load that reads that copy and
    // the import's saved account then make one row, as a load reading both would, and
    // deleting the row deletes both, whether the import ends during the load or after it.
    void anAccountSavedBesideItsStoredCopyMakesOneRow_data()
    {
        // Whether the import's second save is let through before or after the load publishes.
        QTest::addColumn<bool>("importEndsDuringTheLoad");
        QTest::newRow("the import ends during the load") << true;
        QTest::newRow("the import ends after the load") << false;
    }
    // The vault holds one account the list does not show; an import stores the same account under
    // another id while a load that read only the first is held. The published list must group both
    // into one row, and deleting it must delete both.
    void anAccountSavedBesideItsStoredCopyMakesOneRow()
    {
        QFETCH(bool, importEndsDuringTheLoad);
        unlockAndWait();
        // Put after the unlock's load, so the list does not show it and the import cannot skip it.
        const OTPAccount storedCopy = makeAccount("Alpha", "ada", "key-a", 0);
        m_vault->put(storedCopy);
        // A younger copy, so the stored one, at rank 0, stands for the group.
        OTPAccount offered = storedCopy;
        offered.id = QUuid::createUuid();
        offered.createdAt = base.addSecs(60);
        // A second account to save, whose release decides when the import ends.
        const OTPAccount other = makeAccount("Beta", "ada", "key-b", 2);
        // Each save waits for its own release.
        m_vault->holdSaveOf(offered.id);
        m_vault->holdSaveOf(other.id);
        auto import = startTask(m_store->addInBackground({offered, other}));

        // The reload's load is call 1 and waits at gate 1.
        m_vault->holdLoads();
        auto reload = startTask(m_store->reload());
        QTRY_COMPARE(m_vault->loadCalls(), 2); // read before the import's save
        // The import's copy is stored after the load's snapshot was taken.
        m_vault->releaseSaveOf(offered.id);
        QTRY_VERIFY(m_vault->stored(offered.id));
        if (importEndsDuringTheLoad) {
            m_vault->releaseSaveOf(other.id);
            QTRY_VERIFY(import->finished);
        }
        // The load publishes its read, joined with the account the import stored meanwhile.
        m_vault->openGate(1);
        QTRY_VERIFY(reload->finished);
        // A second release when the import has already ended leaves an unused permit.
        m_vault->releaseSaveOf(other.id);
        QTRY_VERIFY(import->finished);

        // Both were added: neither was listed when the import offered them.
        QCOMPARE(import->value, std::optional(CodesAddResult{2, 0}));
        // One row for the copy pair, led by the older stored one, and one for the other account.
        QCOMPARE(idsOf(m_store->accounts()), (QList<QUuid>{storedCopy.id, other.id}));
        // Removing the row removes the import's copy too, leaving only the other account.
        m_store->remove(storedCopy.id);
        QVERIFY(!m_vault->stored(offered.id));
        QCOMPARE(m_vault->storedCount(), 1);
    }

    // The vault's unreadable figure is taken with each load and reset to 0 by a lock.
    void theCountOfUnreadableItemsComesWithEachLoad()
    {
        // Read by the unlock's load.
        m_vault->m_unreadable = 3;
        unlockAndWait();
        QCOMPARE(m_store->unreadableCount(), 3);
        QSignalSpy changes(m_store.get(), &CodesStore::unreadableCountChanged);

        // Locking shows 0 whatever the vault holds.
        m_store->lock();
        QCOMPARE(m_store->unreadableCount(), 0);
        m_vault->m_unreadable = 1;
        unlockAndWait();
        QCOMPARE(m_store->unreadableCount(), 1);
        // Two changes: 3 to 0 at the lock and 0 to 1 at the unlock.
        QCOMPARE(changes.count(), 2);
    }

    // A change that meets items changed behind the app's back has the vault count again
    // what it leaves out; the line under the codes follows at once, not at the next load.
    void theCountOfUnreadableItemsFollowsAChange_data()
    {
        // Whether the change is a removal or an edit.
        QTest::addColumn<bool>("remove");
        QTest::newRow("an edit") << false;
        QTest::newRow("a delete") << true;
    }
    // The new figure is in place as soon as the change returns, with one signal and no load.
    // m_unreadableOnRecount stays -1, so a background recount leaves the vault's figure as it is.
    void theCountOfUnreadableItemsFollowsAChange()
    {
        QFETCH(bool, remove);
        OTPAccount account = makeAccount("GitHub", "ada", "key");
        m_vault->put(account);
        m_vault->m_unreadable = 1;
        unlockAndWait();
        QCOMPARE(m_store->unreadableCount(), 1);
        QSignalSpy changes(m_store.get(), &CodesStore::unreadableCountChanged);

        // Set before the change, so only the change can bring the store to the new figure.
        m_vault->m_unreadable = remove ? 0 : 2;
        if (remove) {
            m_store->remove(account.id);
        } else {
            account.isPinned = true;
            m_store->update(account);
        }

        QCOMPARE(m_store->unreadableCount(), remove ? 0 : 2);
        QCOMPARE(changes.count(), 1);
        // Only the unlock's load: the change did not reload.
        QCOMPARE(m_vault->loadCalls(), 1);
    }

    // A save, or one that failed midway, may leave a copy of the account elsewhere holding
    // it no longer: the vault counts every item again, off the main thread, and the count
    // follows once it has.
    void theCountFollowsASaveCountedOffTheMainThread_data()
    {
        // Whether the edit's save throws.
        QTest::addColumn<bool>("fails");
        QTest::newRow("an edit") << false;
        QTest::newRow("an edit that fails") << true;
    }
    // A recount after a save, even a failed one, runs on another thread and writes its finding
    // into the vault; the store's count follows within the wait.
    void theCountFollowsASaveCountedOffTheMainThread()
    {
        QFETCH(bool, fails);
        OTPAccount account = makeAccount("GitHub", "ada", "key");
        m_vault->put(account);
        unlockAndWait();
        QCOMPARE(m_store->unreadableCount(), 0);

        // The recount sets the vault's figure to 1 when it runs.
        m_vault->m_unreadableOnRecount = 1;
        account.issuer = QStringLiteral("GitHub Enterprise");
        // The edit's save fails and the failure comes out of update().
        if (fails) {
            m_vault->failSave(account.id);
            QVERIFY_THROWS_EXCEPTION(GatedCodeVault::Failure, m_store->update(account));
        } else {
            m_store->update(account);
        }

        // Retried for up to 10 s, since the recount ends on its own thread.
        QTRY_COMPARE_WITH_TIMEOUT(m_store->unreadableCount(), 1, 10'000);
        // The recount recorded the thread it ran on, and it is not this one.
        QVERIFY(m_vault->m_recountThread.load() != nullptr);
        QVERIFY(m_vault->m_recountThread.load() != QThread::currentThread());
    }

    // A count asked for after a change is dropped once the codes lock or load again: the
    // load's own count stands.
    void aCountAfterAChangeNeverOutlivesALoad()
    {
        // A recount is started by an edit and held while the store locks and loads again; its
        // later finding must not replace the load's.
        OTPAccount account = makeAccount("GitHub", "ada", "key");
        m_vault->put(account);
        unlockAndWait();
        // The recount waits for a release.
        m_vault->m_holdRecounts = true;
        // Its finding, once released, is 5.
        m_vault->m_unreadableOnRecount = 5;
        account.isPinned = true;
        m_store->update(account);
        // The figure the next load reads.
        m_vault->m_unreadable = 2;
        // The lock and unlock come while the recount is held.
        m_store->lock();
        unlockAndWait();
        QCOMPARE(m_store->unreadableCount(), 2);

        // The count ends after the load, with its own (older) finding.
        m_vault->m_recountGate.release();
        // The recount writes its finding into the vault's figure itself, so seeing 5 there shows
        // it has ended.
        QTRY_COMPARE_WITH_TIMEOUT(m_vault->m_unreadable.load(), qsizetype(5), 10'000);
        // Time for any answer the recount sent to arrive before the store is checked.
        QTest::qWait(200);
        QCOMPARE(m_store->unreadableCount(), 2);
    }

    // The app quits, or a test ends, while a count runs: its answer reaches no store,
    // whether it comes before the store has gone, while it goes or after.
    void aCountThatEndsAsTheStoreGoesReachesNothing()
    {
        // Fifty rounds with different timings, so the recount's answer comes before, during and
        // after the store is destroyed.
        for (int round = 0; round < 50; ++round) {
            OTPAccount account = makeAccount("GitHub", "ada", "key");
            m_vault->put(account);
            unlockAndWait();
            // Cleared so the wait below sees this round's recount start.
            m_vault->m_recountThread = nullptr;
            m_vault->m_holdRecounts = true;
            m_vault->m_unreadableOnRecount = round;
            // Toggled so each round's update is a real change and starts a recount.
            account.isPinned = !account.isPinned;
            m_store->update(account);
            // The recount has started and waits at its gate.
            QTRY_VERIFY_WITH_TIMEOUT(m_vault->m_recountThread.load() != nullptr, 10'000);
            m_vault->m_recountGate.release();
            // Every third round (0, 3, 6, …) lets the recount run ahead of the destruction.
            if (round % 3 == 0)
                QTest::qWait(1);
            // The store goes while the recount is running or just done.
            m_store.reset();
            // Each round's finding is the round number, so this shows that round's recount ended.
            QTRY_COMPARE_WITH_TIMEOUT(m_vault->m_unreadable.load(), qsizetype(round), 10'000);
            // Delivers anything queued for the destroyed store before a new one is built.
            QCoreApplication::processEvents();
            makeStore();
        }
    }

    // A locked store refuses each change before touching the vault.
    void changesAreRefusedWhileLocked()
    {
        const OTPAccount account = makeAccount("GitHub", "ada", "key");
        m_vault->put(account);
        QVERIFY_THROWS_EXCEPTION(CodesStoreError, m_store->add({makeAccount("X", "y", "z")}));
        QVERIFY_THROWS_EXCEPTION(CodesStoreError, m_store->update(account));
        QVERIFY_THROWS_EXCEPTION(CodesStoreError, m_store->remove(account.id));
        // The vault's one account is still there and no save was attempted.
        QCOMPARE(m_vault->storedCount(), 1);
        QCOMPARE(m_vault->saveCalls(), 0);
    }

    // beta has a hidden copy an hour younger; pinning beta must delete it first. A failed delete
    // or save leaves the old beta stored and listed with no change signal, and a successful one
    // moves beta first.
    void updateResortsAndNeverReportsAFailureAfterSaving()
    {
        OTPAccount alpha = makeAccount("Alpha", "ada", "key-a", 0);
        OTPAccount beta = makeAccount("Beta", "ada", "key-b", 1);
        OTPAccount betaCopy = beta;
        betaCopy.id = QUuid::createUuid();
        // An hour younger, so beta stands for the pair and the copy is hidden.
        betaCopy.createdAt = base.addSecs(3600);
        m_vault->put(alpha);
        m_vault->put(beta);
        m_vault->put(betaCopy);
        unlockAndWait();
        // Display order before the pin: alpha, then beta.
        QCOMPARE(idsOf(m_store->accounts()), (QList<QUuid>{alpha.id, beta.id}));

        OTPAccount pinnedBeta = beta;
        pinnedBeta.isPinned = true;

        // The hidden copy cannot be removed: the change is refused before it is saved,
        // and nothing unsaved is listed.
        m_vault->failRemove(betaCopy.id);
        // Counts list changes across both failures below.
        QSignalSpy accountsChanged(m_store.get(), &CodesStore::accountsChanged);
        QVERIFY_THROWS_EXCEPTION(GatedCodeVault::Failure, m_store->update(pinnedBeta));
        QCOMPARE(m_vault->stored(beta.id), std::optional(beta));
        QCOMPARE(idsOf(m_store->accounts()), (QList<QUuid>{alpha.id, beta.id}));
        QVERIFY(!m_store->accounts().contains(pinnedBeta));

        // The save itself fails: the same.
        m_vault->failRemove(betaCopy.id, false);
        // The copy can now be deleted, but the save of beta fails.
        m_vault->failSave(beta.id);
        QVERIFY_THROWS_EXCEPTION(GatedCodeVault::Failure, m_store->update(pinnedBeta));
        QCOMPARE(m_vault->stored(beta.id), std::optional(beta));
        // Neither failure changed the list.
        QCOMPARE(accountsChanged.count(), 0);

        // Saved: listed, pinned first, and no error.
        m_vault->failSave(beta.id, false);
        // Both steps pass now.
        m_store->update(pinnedBeta);
        QCOMPARE(m_vault->stored(beta.id), std::optional(pinnedBeta));
        // Pinned first, ahead of alpha.
        QCOMPARE(idsOf(m_store->accounts()), (QList<QUuid>{beta.id, alpha.id}));
        QVERIFY(!m_vault->stored(betaCopy.id));
    }

    // alpha has a pinned copy one minute younger; removing alpha deletes both, and a failed vault
    // removal leaves the list unchanged.
    void removeDeletesTheAccountAndItsHiddenCopies()
    {
        const OTPAccount alpha = makeAccount("Alpha", "ada", "key-a", 0);
        OTPAccount alphaCopy = alpha;
        alphaCopy.id = QUuid::createUuid();
        // The pin does not stop it from being a copy of alpha.
        alphaCopy.isPinned = true;
        alphaCopy.createdAt = base.addSecs(60);
        const OTPAccount beta = makeAccount("Beta", "ada", "key-b", 2);
        m_vault->put(alpha);
        m_vault->put(alphaCopy);
        m_vault->put(beta);
        unlockAndWait();

        // Deletes alpha and its hidden copy.
        m_store->remove(alpha.id);
        QCOMPARE(idsOf(m_store->accounts()), QList<QUuid>{beta.id});
        // Only beta is left in the vault.
        QCOMPARE(m_vault->storedCount(), 1);

        // A failed vault deletion leaves the list as it was.
        m_vault->failRemove(beta.id);
        // The vault refuses, and the list still shows beta.
        QVERIFY_THROWS_EXCEPTION(GatedCodeVault::Failure, m_store->remove(beta.id));
        QCOMPARE(idsOf(m_store->accounts()), QList<QUuid>{beta.id});
    }

    // The tab's delete among many accounts runs its keyring deletes (each a read of every
    // item) off the main thread: the event loop turns while they are held, the account stays
    // listed until they are done, and a second delete or an edit of it meanwhile starts
    // nothing of its own. It then leaves the list, or stays after a failure, and the count
    // of unreadable items follows either way.
    void aDeleteInTheBackgroundLeavesTheLoopTurningAndTheAccountListedUntilDone_data()
    {
        // Whether the vault refuses the account's own removal.
        QTest::addColumn<bool>("fails");
        QTest::newRow("deleted") << false;
        QTest::newRow("failed") << true;
    }
    // A thousand accounts, one with a hidden copy one second younger. Each removal counts as a
    // call before it waits at the gate or fails, so two calls are counted in both rows.
    void aDeleteInTheBackgroundLeavesTheLoopTurningAndTheAccountListedUntilDone()
    {
        QFETCH(bool, fails);
        QList<OTPAccount> accounts;
        // Ranks 0 to 999, a minute apart.
        for (int i = 0; i < 1000; ++i)
            accounts.append(makeAccount(QStringLiteral("Site %1").arg(i), "ada", "key-" + QByteArray::number(i), i));
        const OTPAccount deleted = accounts.at(500);
        OTPAccount hiddenCopy = deleted;
        hiddenCopy.id = QUuid::createUuid();
        // One second younger, so the account at index 500 stands for the pair.
        hiddenCopy.createdAt = deleted.createdAt.addSecs(1);
        for (const OTPAccount &account : std::as_const(accounts))
            m_vault->put(account);
        m_vault->put(hiddenCopy);
        // The load's figure; set to 1 before the deletes end.
        m_vault->m_unreadable = 2;
        unlockAndWait();
        QCOMPARE(m_store->accounts().size(), 1000);
        QList<QUuid> listed = idsOf(m_store->accounts());
        // Only the account's own removal fails; its copy's succeeds.
        if (fails)
            m_vault->failRemove(deleted.id);

        // Each removal waits for one release of m_removeGate.
        m_vault->m_holdRemoves = true;
        QSignalSpy removing(m_store.get(), &CodesStore::removingChanged);
        // The first removal has started on another thread and waits.
        auto first = startTask(m_store->removeInBackground(deleted.id));
        QTRY_COMPARE(m_vault->m_removeCalls.load(), 1);
        // The removal ran off the main thread.
        QVERIFY(m_vault->m_removeThread.load() != QThread::currentThread());
        QVERIFY(!first->finished);
        // The loop turns meanwhile: a timer fires, and the store answers.
        bool ticked = false;
        // A zero timer only fires if the event loop turns while the removal waits.
        QTimer::singleShot(0, this, [&ticked] { ticked = true; });
        QTRY_VERIFY(ticked);
        QVERIFY(m_store->isRemoving(deleted.id));
        QCOMPARE(removing.count(), 1);
        QVERIFY(m_store->accounts().contains(deleted));
        // Neither a second delete nor an edit of it starts anything of its own.
        auto second = startTask(m_store->removeInBackground(deleted.id));
        // An edit of the account being deleted is refused.
        OTPAccount renamed = deleted;
        renamed.nickname = QStringLiteral("Work");
        QVERIFY_THROWS_EXCEPTION(CodesStoreError, m_store->update(renamed));
        QVERIFY_THROWS_EXCEPTION(CodesStoreError, m_store->remove(deleted.id));
        // Time for a second removal to start, if the second delete had started one.
        QTest::qWait(20);
        // Still one call: the second delete waits on the first.
        QCOMPARE(m_vault->m_removeCalls.load(), 1);
        QVERIFY(!second->finished);

        // The figure the store must show once the deletes end.
        m_vault->m_unreadable = 1;
        m_vault->m_removeGate.release(2); // the hidden copy, then the account
        QTRY_VERIFY(first->finished);
        QTRY_VERIFY(second->finished);
        // Two calls: the copy's and the account's.
        QCOMPARE(m_vault->m_removeCalls.load(), 2);
        QVERIFY(!m_store->isRemoving(deleted.id));
        // Two changes: on at the start and off at the end.
        QCOMPARE(removing.count(), 2);
        // The count follows the delete, in either row.
        QCOMPARE(m_store->unreadableCount(), 1);
        // The hidden copy is gone even when the account's removal failed.
        QCOMPARE(m_vault->stored(hiddenCopy.id), std::nullopt);
        QCOMPARE(m_vault->saveCalls(), 0);
        if (fails) {
            // Both the delete and the one that waited on it report the vault's failure.
            QVERIFY(first->errorAs<GatedCodeVault::Failure>());
            QVERIFY(second->errorAs<GatedCodeVault::Failure>());
            QCOMPARE(m_vault->stored(deleted.id), std::optional(deleted));
            QCOMPARE(m_store->accounts().size(), 1000);
            QVERIFY(m_store->accounts().contains(deleted));
        } else {
            QVERIFY2(!first->error, first->errorText());
            QVERIFY2(!second->error, second->errorText());
            QCOMPARE(m_vault->stored(deleted.id), std::nullopt);
            // The others keep their order.
            listed.removeOne(deleted.id);
            // Without the deleted account, the other 999 are listed in their earlier order.
            QCOMPARE(idsOf(m_store->accounts()), listed);
        }
    }

    // What overtakes a delete running in the background: a lock, a load that read the
    // account before the delete ended, the store going away. The delete ends in the
    // vault; the locked store lists nothing, the load leaves the account out, and a store
    // that has gone is reached by nothing.
    void aDeleteOvertakenByALockALoadOrTheStoresEnd_data()
    {
        // What comes while the removal is held: a lock, a load that read both accounts, or the
        // store's destruction.
        QTest::addColumn<QString>("overtaking");
        QTest::newRow("a lock") << "lock";
        QTest::newRow("a load that read it before") << "load";
        QTest::newRow("the store destroyed") << "destroyed";
    }
    // In each case the vault removal ends without error; what the store shows afterwards depends
    // on what overtook it.
    void aDeleteOvertakenByALockALoadOrTheStoresEnd()
    {
        QFETCH(QString, overtaking);
        const OTPAccount deleted = makeAccount("Alpha", "ada", "key-a", 0);
        const OTPAccount kept = makeAccount("Beta", "ada", "key-b", 1);
        m_vault->put(deleted);
        m_vault->put(kept);
        unlockAndWait();
        // The removal will wait at the gate.
        m_vault->m_holdRemoves = true;
        auto removal = startTask(m_store->removeInBackground(deleted.id));
        QTRY_COMPARE(m_vault->m_removeCalls.load(), 1);

        std::shared_ptr<TaskOutcome<void>> reload;
        if (overtaking == QLatin1String("lock")) {
            m_store->lock();
        } else if (overtaking == QLatin1String("load")) {
            m_vault->holdLoads();
            reload = startTask(m_store->reload());
            QTRY_COMPARE(m_vault->loadCalls(), 2); // it has read the account already
        } else {
            // The store is destroyed while its delete is still running.
            m_store.reset();
        }
        // A figure the store should only show after a load, never after this delete while locked.
        m_vault->m_unreadable = 4;
        // Only one removal: the account has no hidden copy.
        m_vault->m_removeGate.release();
        QTRY_VERIFY(removal->finished);
        QVERIFY2(!removal->error, removal->errorText());
        QCOMPARE(m_vault->stored(deleted.id), std::nullopt);
        // Delivers any answer the delete queued for the store.
        QCoreApplication::processEvents();
        // A destroyed store is reached by nothing; the vault removal has been checked already.
        if (!m_store)
            return;
        if (reload) {
            m_vault->openGate(1);
            QTRY_VERIFY(reload->finished);
            // The held load read the account before it was deleted, yet publishes without it.
            QCOMPARE(m_store->loadState(), CodesStore::LoadState::loaded);
            QCOMPARE(idsOf(m_store->accounts()), QList<QUuid>{kept.id});
            return;
        }
        // The locked store stays empty, and its count stays 0 though the vault's figure is 4.
        QCOMPARE(m_store->loadState(), CodesStore::LoadState::locked);
        QVERIFY(m_store->accounts().isEmpty());
        QCOMPARE(m_store->unreadableCount(), 0);
        unlockAndWait();
        QCOMPARE(idsOf(m_store->accounts()), QList<QUuid>{kept.id});
    }

    // Removing an account whose hidden copy cannot be deleted fails with both kept; once the vault
    // allows it, a second try removes both.
    void removeThatCannotDeleteAHiddenCopyKeepsTheAccount()
    {
        const OTPAccount alpha = makeAccount("Alpha", "ada", "key-a", 0);
        OTPAccount alphaCopy = alpha;
        alphaCopy.id = QUuid::createUuid();
        // One minute younger, so alpha stands for it.
        alphaCopy.createdAt = base.addSecs(60);
        m_vault->put(alpha);
        m_vault->put(alphaCopy);
        unlockAndWait();

        // The failure is reported while the account is still stored and listed, so
        // what the user sees matches what the vault keeps.
        m_vault->failRemove(alphaCopy.id);
        // The copy's failed removal stops remove() before alpha is deleted.
        QVERIFY_THROWS_EXCEPTION(GatedCodeVault::Failure, m_store->remove(alpha.id));
        QCOMPARE(m_vault->stored(alpha.id), std::optional(alpha));
        QCOMPARE(idsOf(m_store->accounts()), QList<QUuid>{alpha.id});

        // The copy is still recorded, so trying again removes both.
        m_vault->failRemove(alphaCopy.id, false);
        // The copy can now be deleted, so both go.
        m_store->remove(alpha.id);
        QCOMPARE(m_vault->storedCount(), 0);
        QVERIFY(m_store->accounts().isEmpty());
    }

    // Pinned accounts come first; then issuers compare without regard to case, with ties broken by
    // id text.
    void displayOrder()
    {
        OTPAccount lower = makeAccount("github", "ada", "key-1");
        OTPAccount upper = makeAccount("GitHub", "bob", "key-2");
        // Pinned, so it is shown first though "Zeta" would sort last.
        const OTPAccount pinned = [] {
            OTPAccount account = makeAccount("Zeta", "ada", "key-3");
            account.isPinned = true;
            return account;
        }();
        // Lower-case, yet before both "github" and "GitHub" by name.
        const OTPAccount alpha = makeAccount("alpha", "ada", "key-4");
        m_vault->put(lower);
        m_vault->put(upper);
        m_vault->put(pinned);
        m_vault->put(alpha);
        unlockAndWait();

        // Names equal but for case are ordered by the id's upper-case text.
        const bool lowerFirst = CodeVault::idText(lower.id) < CodeVault::idText(upper.id);
        // The account names differ ("ada" and "bob"), yet only the id text decides between the
        // two.
        const QList<QUuid> gits = lowerFirst ? QList<QUuid>{lower.id, upper.id} : QList<QUuid>{upper.id, lower.id};
        // Pinned first, then alpha, then the two equal names.
        QCOMPARE(idsOf(m_store->accounts()), (QList<QUuid>{pinned.id, alpha.id}) + gits);
    }

    // matches are indices into the test's own list: 0 GitHub, 1 Bank, 2 Mail.
    void search_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("matches");
        // Spaces and tabs around the text are trimmed before matching.
        QTest::newRow("spaces around") << "  git " << QList<int>{0};
        QTest::newRow("tab around") << "\tgit\t" << QList<int>{0};
        // Text that trims to nothing matches every account.
        QTest::newRow("only spaces") << "   " << QList<int>{0, 1, 2};
        QTest::newRow("empty") << "" << QList<int>{0, 1, 2};
        // A line break is not trimmed, so "git\n" matches nothing.
        QTest::newRow("line break kept") << "git\n" << QList<int>{};
        QTest::newRow("nickname, any case") << "PERSONAL" << QList<int>{1};
        // A part of an account name matches.
        QTest::newRow("account name") << "carol@" << QList<int>{2};
        QTest::newRow("no match") << "zzz" << QList<int>{};
    }

    // Search matches issuer, nickname and account name in any case; the filtered list keeps
    // display order.
    void search()
    {
        QFETCH(QString, text);
        QFETCH(QList<int>, matches);
        QList<OTPAccount> accounts{makeAccount("GitHub", "ada", "key-1"), makeAccount("Bank", "bob", "key-2"),
                                   makeAccount("Mail", "carol@example.com", "key-3")};
        // Only the nickname holds "personal", so that row tests nickname matching.
        accounts[1].nickname = QStringLiteral("Personal bank");
        for (const OTPAccount &account : accounts)
            m_vault->put(account);
        unlockAndWait();

        QSignalSpy filtered(m_store.get(), &CodesStore::filteredAccountsChanged);
        m_store->setSearchText(text);
        // Empty text is the starting value, so setting it emits nothing; any other text emits
        // once, even when it matches everything.
        QCOMPARE(filtered.count(), text.isEmpty() ? 0 : 1);
        QList<QUuid> expected;
        // Built in display order, so the filtered list must keep that order.
        for (const OTPAccount &account : m_store->accounts()) {
            const int index = int(accounts.indexOf(account));
            if (matches.contains(index))
                expected.append(account.id);
        }
        // Only the matching accounts, in display order.
        QCOMPARE(idsOf(m_store->filteredAccounts()), expected);
    }

    // A copy writes the code with two markers and shows the pill for 1.5 s after the latest copy:
    // copied at 0 and again at 1 s, it still shows at 2 s and is gone at 2.5 s.
    void copyPutsTheCodeWithItsMarkersAndShowsThePill()
    {
        // A secret of 20 bytes, for a code that can be computed here and compared.
        const OTPAccount a = makeAccount("GitHub", "ada", "12345678901234567890");
        const OTPAccount b = makeAccount("GitLab", "ada", "abcdefghijabcdefghij");
        m_vault->put(a);
        m_vault->put(b);
        unlockAndWait();
        // The code is computed for this moment, not for the fake clock's time.
        const QDateTime at = QDateTime::fromSecsSinceEpoch(59, Qt::UTC);

        // The returned code is the one TOTP computes for the account's own settings.
        const std::optional<QString> code = m_store->copyCode(a.id, at);
        QCOMPARE(code, std::optional(TOTP::code(a.secret, at, a.algorithm, a.digits, a.period)));
        QCOMPARE(m_pasteboard->contents, code);
        // The markers written along with the code.
        QCOMPARE(m_pasteboard->markers, (QList<QString>{QStringLiteral("org.nspasteboard.ConcealedType"),
                                                        QStringLiteral("org.nspasteboard.TransientType")}));
        QCOMPARE(m_store->lastCopiedID(), a.id);

        // A second copy 1 s later runs the pill from then; another account takes it at once.
        m_clock->advance(1000ms);
        // The pill's 1.5 s now run from this copy.
        m_store->copyCode(a.id, at);
        m_clock->advance(1000ms);
        // 1 s after the second copy: still shown.
        QCOMPARE(m_store->lastCopiedID(), a.id);
        m_clock->advance(500ms);
        // 1.5 s after the second copy: cleared.
        QCOMPARE(m_store->lastCopiedID(), QUuid());

        m_store->copyCode(a.id, at);
        m_clock->advance(500ms);
        // Another account takes the pill at once; its 1.5 s run from now.
        m_store->copyCode(b.id, at);
        QCOMPARE(m_store->lastCopiedID(), b.id);
        // 1 ms short of 1.5 s: still shown.
        m_clock->advance(1499ms);
        QCOMPARE(m_store->lastCopiedID(), b.id);
        m_clock->advance(1ms);
        QCOMPARE(m_store->lastCopiedID(), QUuid());
    }

    // A copy from a locked store or of an unknown id returns nothing, writes nothing and starts no
    // pill or clear timer.
    void copyThatCannotHappenTouchesNothing()
    {
        const OTPAccount a = makeAccount("GitHub", "ada", "key");
        m_vault->put(a);
        QVERIFY(!m_store->copyCode(a.id, base)); // locked
        unlockAndWait();
        // An id no account has.
        QVERIFY(!m_store->copyCode(QUuid::createUuid(), base));
        QCOMPARE(m_pasteboard->writes, 0);
        QCOMPARE(m_clock->activeTimerCount(), 1); // only the auto-lock
    }

    // cleared: whether the clear at 30 s empties the pasteboard.
    void pasteboardIsClearedOnlyWhileItHoldsOurCode_data()
    {
        QTest::addColumn<bool>("copiedElsewhere");
        QTest::addColumn<bool>("lockedMeanwhile");
        QTest::addColumn<bool>("cleared");
        // Nothing else touched the pasteboard, so it is cleared at 30 s.
        QTest::newRow("untouched") << false << false << true;
        QTest::newRow("store locked at 10 s") << false << true << true;
        // The fake notes that its contents are no longer the store's last write, so the clear
        // leaves them.
        QTest::newRow("other text copied at 10 s") << true << false << false;
        QTest::newRow("other text copied, store locked") << true << true << false;
    }

    // The copy at 0 schedules a clear at 30 s: nothing at 10 s + 19.999 s, the clear at 10 s + 20
    // s. A lock in between does not stop it.
    void pasteboardIsClearedOnlyWhileItHoldsOurCode()
    {
        QFETCH(bool, copiedElsewhere);
        QFETCH(bool, lockedMeanwhile);
        QFETCH(bool, cleared);
        const OTPAccount a = makeAccount("GitHub", "ada", "key");
        m_vault->put(a);
        unlockAndWait();

        // Copied at the clock's start, so the clear is due at 30 s.
        m_store->copyCode(a.id, base);
        m_clock->advance(10s);
        if (copiedElsewhere)
            m_pasteboard->copyFromElsewhere(QStringLiteral("other text"));
        // Locked at 10 s, before the clear is due.
        if (lockedMeanwhile) {
            m_store->lock();
            QVERIFY(m_store->accounts().isEmpty());
        }
        // 29.999 s after the copy.
        m_clock->advance(19'999ms);
        QCOMPARE(m_pasteboard->clears, 0);
        // Exactly 30 s after the copy.
        m_clock->advance(1ms);
        QCOMPARE(m_pasteboard->clears, cleared ? 1 : 0);
        // The other application's text is left where it was.
        if (copiedElsewhere)
            QCOMPARE(m_pasteboard->contents, std::optional(QStringLiteral("other text")));
    }

    // A second copy at 20 s moves the clear to 50 s; clearCopiedCodeNow clears at once and leaves
    // no clear for later.
    void aNewCopyRestartsTheClearAndTheLastClearAtQuitActsOnce()
    {
        const OTPAccount a = makeAccount("GitHub", "ada", "key");
        m_vault->put(a);
        unlockAndWait();

        m_store->copyCode(a.id, base);
        m_clock->advance(20s);
        // At 20 s, restarting the 30 s wait.
        m_store->copyCode(a.id, base);
        // 49 s: 1 s short of the new clear.
        m_clock->advance(29s);
        QCOMPARE(m_pasteboard->clears, 0);
        // 50 s: cleared.
        m_clock->advance(1s);
        QCOMPARE(m_pasteboard->clears, 1);

        // At quit the code goes at once, and only once.
        m_store->copyCode(a.id, base);
        // Clears at once, without waiting the 30 s.
        m_store->clearCopiedCodeNow();
        QCOMPARE(m_pasteboard->clears, 2);
        // A second call finds nothing to clear.
        m_store->clearCopiedCodeNow();
        // No clear was left scheduled.
        m_clock->advance(60s);
        QCOMPARE(m_pasteboard->clears, 2);
    }

    // Default timing locks after 300 s without activity: unlock at 0, activity at 200 moves the
    // lock to 500, a copy at 499 moves it to 799; at 798 it is loaded, at 799 locked.
    void autoLock()
    {
        const OTPAccount a = makeAccount("GitHub", "ada", "key");
        m_vault->put(a);
        unlockAndWait();

        // 200 s in.
        m_clock->advance(200s);
        // Moves the lock to 500 s.
        m_store->noteActivity();
        m_clock->advance(299s);
        QCOMPARE(m_store->loadState(), CodesStore::LoadState::loaded);
        // At 499 s, moving the lock to 799 s.
        m_store->copyCode(a.id, m_clock->now());
        // 798 s: one short.
        m_clock->advance(299s);
        QCOMPARE(m_store->loadState(), CodesStore::LoadState::loaded);
        // 799 s: locked.
        m_clock->advance(1s);
        QCOMPARE(m_store->loadState(), CodesStore::LoadState::locked);
        QVERIFY(m_store->accounts().isEmpty());
        // A locked store has no countdown to restart.
        m_store->noteActivity();
        // No timer is left: the copy's pill and clear have run out, and the locked store started
        // no new auto-lock countdown.
        QCOMPARE(m_clock->activeTimerCount(), 0);
    }

    // Each operation must restart the 300 s countdown.
    void changesAndConfirmationsRestartTheAutoLock_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("add") << "add";
        QTest::newRow("update") << "update";
        QTest::newRow("remove") << "remove";
        QTest::newRow("authorize") << "authorize";
    }

    // The operation at 200 s moves the lock to 500 s: loaded at 499 s, locked at 500 s.
    void changesAndConfirmationsRestartTheAutoLock()
    {
        QFETCH(QString, operation);
        const OTPAccount a = makeAccount("GitHub", "ada", "key");
        const OTPAccount b = makeAccount("GitLab", "bea", "key-b");
        m_vault->put(a);
        m_vault->put(b);
        unlockAndWait();

        // 200 s in, before the operation.
        m_clock->advance(200s);
        if (operation == QLatin1String("add")) {
            QCOMPARE(m_store->add({makeAccount("Forge", "cy", "key-c")}), (CodesAddResult{1, 0}));
        } else if (operation == QLatin1String("update")) {
            OTPAccount renamed = a;
            renamed.nickname = QStringLiteral("Work");
            m_store->update(renamed);
        } else if (operation == QLatin1String("remove")) {
            m_store->remove(b.id);
        } else {
            auto confirmed = startTask(m_store->authorize(QStringLiteral("Export your codes")));
            QTRY_VERIFY(confirmed->finished);
            QCOMPARE(confirmed->value, std::optional(true));
        }

        // 499 s: one second short.
        m_clock->advance(299s);
        QCOMPARE(m_store->loadState(), CodesStore::LoadState::loaded);
        m_clock->advance(1s);
        QCOMPARE(m_store->loadState(), CodesStore::LoadState::locked);
    }

    // Keeps the copy timings but turns off the auto-lock.
    void storeWithoutAutoLockNeverLocksByItself()
    {
        // 30 s for the clear, 1.5 s for the pill, and no auto-lock.
        makeStore({30s, 1500ms, std::nullopt});
        unlockAndWait();
        // A day passes and the store is still loaded.
        m_clock->advance(std::chrono::hours(24));
        QCOMPARE(m_store->loadState(), CodesStore::LoadState::loaded);
    }

    // A lock zeroes the secrets of the listed accounts and of copies that share their buffers,
    // while the vault's copies and the caller's own stay as they were.
    void lockWipesTheListedSecretsButNotTheStoredOnes()
    {
        const OTPAccount loaded = makeAccount("GitHub", "ada", "key-loaded", 0);
        m_vault->put(loaded);
        unlockAndWait();
        const OTPAccount added = makeAccount("GitLab", "bea", "key-added", 1);
        // Added after the load, so its secret is listed under the store's own buffer.
        m_store->add({added});
        QCOMPARE(m_store->accounts().size(), 2);
        // Copies handed out share the store's buffers, so they show what lock() leaves.
        const QList<OTPAccount> handedOut = m_store->accounts();

        // Locking wipes the secrets in place.
        m_store->lock();

        // Each handed-out secret keeps its length but holds only zero bytes.
        for (const OTPAccount &account : handedOut)
            QCOMPARE(account.secret, QByteArray(account.secret.size(), '\0'));
        // Neither the vault's keys nor the caller's offered account were touched.
        QCOMPARE(added.secret, QByteArray("key-added"));
        QCOMPARE(m_vault->stored(loaded.id)->secret, QByteArray("key-loaded"));
        QCOMPARE(m_vault->stored(added.id)->secret, QByteArray("key-added"));
        // The vault's untouched copies load both again.
        unlockAndWait();
        QVERIFY(m_store->accounts().contains(loaded));
        QVERIFY(m_store->accounts().contains(added));
    }

    // A lock drops the list, the search text and the pill, but keeps the unlock failure message.
    void lockForgetsEverythingButTheFailureMessage()
    {
        const OTPAccount a = makeAccount("GitHub", "ada", "key");
        m_vault->put(a);
        unlockAndWait();
        // The failed confirmation sets the message the lock must keep.
        m_unlocker->results = {UnlockResult::failure(QStringLiteral("No"))};
        auto failed = startTask(m_store->authorize(QStringLiteral("Export")));
        QTRY_VERIFY(failed->finished);
        // Search text and a copy, both for the lock to clear.
        m_store->setSearchText(QStringLiteral("git"));
        m_store->copyCode(a.id, base);

        // Counts changes of state from here on.
        QSignalSpy state(m_store.get(), &CodesStore::loadStateChanged);
        m_store->lock();
        // One change, from loaded to locked.
        QCOMPARE(state.count(), 1);
        QCOMPARE(m_store->loadState(), CodesStore::LoadState::locked);
        QVERIFY(m_store->accounts().isEmpty());
        // The search text is cleared by the lock.
        QCOMPARE(m_store->searchText(), QString());
        QCOMPARE(m_store->lastCopiedID(), QUuid());
        // The failure message is kept.
        QCOMPARE(m_store->unlockFailure(), QStringLiteral("No"));
        // Locking again changes nothing anyone can see.
        m_store->lock();
        // The second lock emits no state change.
        QCOMPARE(state.count(), 1);
    }
};

VARNELO_TEST_MAIN(TestCodesStore)
#include "tst_codesstore.moc"
