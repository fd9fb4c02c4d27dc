/*
 * Tests how code accounts move from a local keychain vault into a synced one. The move is checked
 * through VaultMigration::migrate on its own and through SyncAwareCodeVault, which runs it in
 * prepareAfterUnlock and then routes loads, saves and deletes. Before each test, init builds two
 * fresh FakeCodeVault instances, hands both to a new SyncAwareCodeVault, and starts a LogCapture
 * on the "Varnelo.codes" category so log output can be compared line for line. Failures are
 * injected through the fakes' beforeLoad, beforeSave and beforeRemove hooks, using the helpers
 * below to throw KeychainError with a chosen operation and status. Assertions read the fakes'
 * counters and lists (loads, preparations, saved, removed, accounts) to prove which vault was
 * touched.
 */
#include "FakeCodeVault.h"
#include "VaultAccounts.h"
#include "codes/vault/KeychainItems.h"
#include "codes/vault/SyncAwareCodeVault.h"
#include "codes/vault/VaultMigration.h"
#include "codes/vault/VaultMigrationError.h"
#include "platform/KeychainError.h"
#include "support/LogCapture.h"
#include "support/TestMain.h"

#include <functional>

using VaultAccounts::ids;
using VaultAccounts::make;

namespace {

// The status these tests expect SyncAwareCodeVault to answer by falling back to the local vault
// for the rest of the process; failures with other statuses are expected to reach the caller.
constexpr qint32 missingEntitlement = KeychainItems::statusMissingEntitlement;
// Any other keychain failure (errSecDuplicateItem here).
constexpr qint32 otherStatus = -25299;

// Runs call and returns the KeychainError it throws, or nullopt if it returns normally. Exceptions
// of any other type are not caught and reach QtTest, which fails the test.
std::optional<KeychainError> caughtKeychainError(const std::function<void()> &call)
{
    try {
        call();
    } catch (const KeychainError &error) {
        return error;
    }
    return std::nullopt;
}

// Returns a generic lambda that accepts and ignores any arguments, so the same helper fits
// beforeLoad, beforeSave and beforeRemove alike. It throws on every call. The operation pointer is
// captured as is, so it must outlive the hook; the string literals passed here do.
auto failing(const char *operation, qint32 status)
{
    return [operation, status](auto &&...) { throw KeychainError(QString::fromLatin1(operation), status); };
}

// Fails for the listed ids only.
std::function<void(const QUuid &)> failingRemoveOf(QList<QUuid> ids)
{
    // ids is captured by value, so the hook keeps working after the caller's list is gone. Ids not
    // in the list return normally and the fake goes on to remove them.
    return [ids](const QUuid &id) {
        if (ids.contains(id))
            throw KeychainError(QStringLiteral("delete"), otherStatus);
    };
}

// Gives the fake's accounts in vault order, because values() need not follow that order, while the
// expected lists in the tests are written in it.
QList<OTPAccount> stored(const FakeCodeVault &vault)
{
    QList<OTPAccount> accounts = vault.accounts.values();
    CodeVault::sortInVaultOrder(accounts);
    return accounts;
}

} // namespace

class TestVaultMigration : public QObject
{
    Q_OBJECT

private:
    // Shared pointers, because the vault under test and the test both hold the fakes: the test
    // keeps its handles to set hooks and inspect counters.
    std::shared_ptr<FakeCodeVault> m_synced;
    std::shared_ptr<FakeCodeVault> m_local;
    std::unique_ptr<SyncAwareCodeVault> m_vault;
    // Recreated in init, so each test sees only the lines logged during that test.
    std::unique_ptr<LogCapture> m_log;

    QStringList logLines() const { return m_log->lines(); }

private Q_SLOTS:
    // QtTest calls this before every test function and every data row, so each run starts with
    // empty vaults, no hooks and an empty log.
    void init()
    {
        m_synced = std::make_shared<FakeCodeVault>();
        // Later tests expect m_vault->isSyncing() to be true until a missing-entitlement failure
        // turns it false.
        m_synced->syncing = true;
        m_local = std::make_shared<FakeCodeVault>();
        m_vault = std::make_unique<SyncAwareCodeVault>(m_synced, m_local);
        m_log = std::make_unique<LogCapture>(QStringList{QStringLiteral("Varnelo.codes")});
    }

    // Drops the capture and the vault after each test; the fakes stay alive until the next init
    // replaces them.
    void cleanup()
    {
        m_log.reset();
        m_vault.reset();
    }

    // The move on its own.

    void nothingLocalReadsNothingElse()
    {
        // put stores directly in the fake without counting as a save, which is why saved stays
        // empty below.
        m_synced->put(make(QStringLiteral("Synced"), QStringLiteral("s")));

        // With the local vault empty, migrate copies nothing: it loads the local vault once and
        // never reads or writes the synced one.
        QCOMPARE(VaultMigration::migrate(*m_local, *m_synced), 0);

        QCOMPARE(m_local->loads, 1);
        QCOMPARE(m_synced->loads, 0);
        QCOMPARE(m_synced->saved.size() + m_synced->removed.size(), 0);
        QCOMPARE(logLines(), QStringList());
    }

    void newAccountsAreCopiedAndTheSourceEmptied()
    {
        // The third argument of make sets the value vault order sorts by, so the expected order
        // here is synced (1000), first (2000), second (3000).
        const OTPAccount synced = make(QStringLiteral("Synced"), QStringLiteral("s"), 1'000);
        const OTPAccount first = make(QStringLiteral("First"), QStringLiteral("a"), 2'000);
        const OTPAccount second = make(QStringLiteral("Second"), QStringLiteral("b"), 3'000);
        m_synced->put(synced);
        m_local->put(first);
        m_local->put(second);

        // The result is the number of accounts copied, here both local ones.
        QCOMPARE(VaultMigration::migrate(*m_local, *m_synced), 2);

        QCOMPARE(ids(stored(*m_synced)), ids({synced, first, second}));
        // Checks that the whole account was copied, not just its id.
        QVERIFY(m_synced->accounts.value(first.id) == first);
        // After a successful copy, every local item is deleted.
        QCOMPARE(m_local->accounts.size(), 0);
        QCOMPARE(logLines(), QStringList());
    }

    // Each row names the one way the local account differs from the synced one, and whether
    // migrate should then count it as new and copy it.
    void accountsAlreadySyncedAreNotCopied_data()
    {
        QTest::addColumn<QString>("difference");
        QTest::addColumn<bool>("copied");
        // Compared: key, issuer, account name, algorithm, digits, period.
        QTest::newRow("same id, other labels") << "id" << false;
        QTest::newRow("other id and nickname") << "nickname" << false;
        QTest::newRow("other id, colour, pin, date, site") << "display" << false;
        QTest::newRow("other key") << "secret" << true;
        QTest::newRow("other issuer") << "issuer" << true;
        QTest::newRow("other account name") << "accountName" << true;
        QTest::newRow("other algorithm") << "algorithm" << true;
        QTest::newRow("other digits") << "digits" << true;
        QTest::newRow("other period") << "period" << true;
    }
    void accountsAlreadySyncedAreNotCopied()
    {
        QFETCH(QString, difference);
        QFETCH(bool, copied);
        // make gives each account its own id; the rows' expectations rely on the compared fields
        // coming out equal, so each branch below adds only the difference its row names.
        const OTPAccount synced = make(QStringLiteral("GitHub"), QStringLiteral("ana"), 1'000);
        OTPAccount local = make(QStringLiteral("GitHub"), QStringLiteral("ana"), 2'000);
        // Same id but a different issuer: the row expects no copy, so a matching id alone marks an
        // account as already synced.
        if (difference == QLatin1String("id")) {
            local.id = synced.id;
            local.issuer = QStringLiteral("Renamed");
        } else if (difference == QLatin1String("nickname")) {
            local.nickname = QStringLiteral("Work");
        } else if (difference == QLatin1String("display")) {
            local.colorHex = QStringLiteral("00FF00");
            local.isPinned = true;
            local.website = QStringLiteral("github.com");
        } else if (difference == QLatin1String("secret")) {
            local.secret = QByteArray("another key of twenty");
        } else if (difference == QLatin1String("issuer")) {
            local.issuer = QStringLiteral("github");
        } else if (difference == QLatin1String("accountName")) {
            local.accountName = QStringLiteral("Ana");
        } else if (difference == QLatin1String("algorithm")) {
            local.algorithm = OTPAlgorithm::sha256;
        } else if (difference == QLatin1String("digits")) {
            local.digits = 8;
        } else {
            local.period = 60;
        }
        m_synced->put(synced);
        m_local->put(local);

        // Expects one copy when a compared field differs, otherwise none.
        QCOMPARE(VaultMigration::migrate(*m_local, *m_synced), copied ? 1 : 0);

        if (copied) {
            QCOMPARE(ids(stored(*m_synced)), ids({synced, local}));
            QCOMPARE(logLines(), QStringList());
        } else {
            // iCloud's copy stays as it was.
            QCOMPARE(stored(*m_synced), QList<OTPAccount>{synced});
            // Skipped duplicates are counted and logged at info level only, and the local item is
            // still deleted in both cases, as checked below.
            QCOMPARE(logLines(),
                     QStringList{QStringLiteral("info: Kept iCloud's copy of 1 code accounts already synced")});
        }
        QCOMPARE(m_local->accounts.size(), 0);
    }

    // Copies go in vault order, so first is saved before second fails. migrate must then delete
    // first from the synced vault, rethrow the save error and leave all three local items alone;
    // third is never attempted.
    void failedCopyIsRolledBackAndTheSourceKept()
    {
        const OTPAccount first = make(QStringLiteral("A"), QStringLiteral("a"), 1'000);
        const OTPAccount second = make(QStringLiteral("B"), QStringLiteral("b"), 2'000);
        const OTPAccount third = make(QStringLiteral("C"), QStringLiteral("c"), 3'000);
        for (const OTPAccount &account : {first, second, third})
            m_local->put(account);
        // The hook throws before the fake stores second, so the synced vault holds only first when
        // the failure happens.
        m_synced->beforeSave = [&](const OTPAccount &account) {
            if (account.id == second.id)
                throw KeychainError(QStringLiteral("save"), otherStatus);
        };

        // The return value is discarded; only the exception is checked.
        const auto error = caughtKeychainError([&] { (void)VaultMigration::migrate(*m_local, *m_synced); });

        QVERIFY(error);
        QCOMPARE(error->operation(), QStringLiteral("save"));
        QCOMPARE(error->status(), otherStatus);
        QCOMPARE(m_synced->accounts.size(), 0);
        // The rollback deletes exactly the copies made so far, here only first.
        QCOMPARE(m_synced->removed, QList<QUuid>{first.id});
        QCOMPARE(ids(stored(*m_local)), ids({first, second, third}));
        QCOMPARE(m_local->removed, QList<QUuid>());
        QCOMPARE(logLines(), QStringList());
    }

    // Deletes in the synced vault also fail, so the rollback cannot undo first. The original save
    // error must still be the one thrown, and the stuck copy must be logged.
    void failedRollbackIsLoggedAndTheSaveErrorThrown()
    {
        const OTPAccount first = make(QStringLiteral("A"), QStringLiteral("a"), 1'000);
        const OTPAccount second = make(QStringLiteral("B"), QStringLiteral("b"), 2'000);
        m_local->put(first);
        m_local->put(second);
        m_synced->beforeSave = [&](const OTPAccount &account) {
            if (account.id == second.id)
                throw KeychainError(QStringLiteral("save"), otherStatus);
        };
        m_synced->beforeRemove = failing("delete", -25308);

        const auto error = caughtKeychainError([&] { (void)VaultMigration::migrate(*m_local, *m_synced); });

        QVERIFY(error);
        QCOMPARE(error->status(), otherStatus);
        // The 1 is first, the only account copied before second's save failed.
        QCOMPARE(logLines(), QStringList{QStringLiteral("error: Couldn't roll back 1 copied code accounts")});
        QCOMPARE(m_local->accounts.size(), 2);
    }

    // duplicate matches synced on every compared field, so it is skipped, while fresh and
    // removable are copied. Deleting duplicate and fresh locally fails; removable's delete
    // succeeds.
    void failedCleanUpReportsWhatRemains()
    {
        const OTPAccount synced = make(QStringLiteral("GitHub"), QStringLiteral("ana"), 1'000);
        OTPAccount duplicate = synced;
        duplicate.id = QUuid::createUuid();
        duplicate.nickname = QStringLiteral("Work");
        const OTPAccount fresh = make(QStringLiteral("New"), QStringLiteral("b"), 2'000);
        const OTPAccount removable = make(QStringLiteral("Gone"), QStringLiteral("c"), 3'000);
        m_synced->put(synced);
        for (const OTPAccount &account : {duplicate, fresh, removable})
            m_local->put(account);
        m_local->beforeRemove = failingRemoveOf({duplicate.id, fresh.id});

        try {
            (void)VaultMigration::migrate(*m_local, *m_synced);
            // Reached only if migrate returns normally.
            QFAIL("the clean-up failure was not reported");
        } catch (const VaultMigrationError &error) {
            // Maps each synced id to the local id still left behind. duplicate sits under
            // synced.id, the account it matched. fresh maps to itself because its copy keeps its
            // id.
            QMultiHash<QUuid, QUuid> leftBehind;
            leftBehind.insert(synced.id, duplicate.id);
            leftBehind.insert(fresh.id, fresh.id);
            QVERIFY(error == VaultMigrationError::cleanupFailed(2, leftBehind));
            QCOMPARE(error.remaining(), 2);
        }
        // Copies are not rolled back when only the local clean-up fails.
        QCOMPARE(ids(stored(*m_synced)), ids({synced, fresh, removable}));
        QCOMPARE(ids(stored(*m_local)), ids({duplicate, fresh}));
    }

    // The sync-aware vault.

    void unlockWithNothingLocalOnlyPreparesTheSyncedVault()
    {
        m_synced->put(make(QStringLiteral("Synced"), QStringLiteral("s")));

        // Expects the synced vault to be prepared once and migrate to load the local vault once;
        // with nothing local there is nothing to log.
        m_vault->prepareAfterUnlock();

        QCOMPARE(m_synced->preparations, 1);
        QCOMPARE(m_synced->loads, 0);
        QCOMPARE(m_local->loads, 1);
        QCOMPARE(logLines(), QStringList());
        // Nothing pending: loads and deletes stay with the synced vault.
        QCOMPARE(m_vault->loadAll().size(), 1);
        // Removing an id the vault does not have must not touch the local vault.
        m_vault->remove(QUuid::createUuid());
        QCOMPARE(m_local->loads, 1);
        QCOMPARE(m_local->removed, QList<QUuid>());
        QVERIFY(m_vault->isSyncing());
        QVERIFY(m_vault->canSync());
    }

    void movedAccountsAreLogged()
    {
        m_local->put(make(QStringLiteral("A"), QStringLiteral("a"), 1'000));
        m_local->put(make(QStringLiteral("B"), QStringLiteral("b"), 2'000));

        m_vault->prepareAfterUnlock();

        QCOMPARE(m_synced->accounts.size(), 2);
        QCOMPARE(m_local->accounts.size(), 0);
        // The info line reports how many accounts were moved.
        QCOMPARE(logLines(), QStringList{QStringLiteral("info: Moved 2 code accounts to iCloud Keychain")});
    }

    // second's save fails, so migrate rolls back and throws. prepareAfterUnlock catches the error,
    // logs that it will retry, and from then on merges the local accounts into loadAll. The
    // expected order follows make's values: first 1000, synced 1500, second 2000, third 3000.
    void failedMoveKeepsLocalAccountsInViewUntilALaterMove()
    {
        const OTPAccount synced = make(QStringLiteral("Synced"), QStringLiteral("s"), 1'500);
        const OTPAccount first = make(QStringLiteral("A"), QStringLiteral("a"), 1'000);
        const OTPAccount second = make(QStringLiteral("B"), QStringLiteral("b"), 2'000);
        const OTPAccount third = make(QStringLiteral("C"), QStringLiteral("c"), 3'000);
        m_synced->put(synced);
        for (const OTPAccount &account : {first, second, third})
            m_local->put(account);
        m_synced->beforeSave = [&](const OTPAccount &account) {
            if (account.id == second.id)
                throw KeychainError(QStringLiteral("save"), otherStatus);
        };

        m_vault->prepareAfterUnlock();

        // The logged line ends with the caught error's text.
        QCOMPARE(logLines(), QStringList{QStringLiteral("error: Couldn't move local codes to iCloud Keychain, "
                                                        "retrying next unlock: KeychainError -25299")});
        QVERIFY(m_vault->isSyncing());
        QCOMPARE(ids(m_vault->loadAll()), ids({first, synced, second, third}));

        // A delete reaches both keychains, so the account does not come back.
        m_vault->remove(second.id);
        // Uses last() because the earlier rollback already recorded first's removal in the synced
        // vault.
        QCOMPARE(m_synced->removed.last(), second.id);
        QCOMPARE(m_local->removed, QList<QUuid>{second.id});
        QCOMPARE(ids(m_vault->loadAll()), ids({first, synced, third}));

        // The next unlock moves the rest; loads and deletes are the synced vault's again.
        m_synced->beforeSave = nullptr;
        m_log->clear();
        // Only first and third are left locally, so the move reports 2. Once local is empty,
        // loadAll stops reading it and remove stops forwarding to it, which the saved counters
        // below confirm.
        m_vault->prepareAfterUnlock();
        QCOMPARE(logLines(), QStringList{QStringLiteral("info: Moved 2 code accounts to iCloud Keychain")});
        QCOMPARE(m_local->accounts.size(), 0);
        const int localLoads = m_local->loads;
        const auto localRemoves = m_local->removed.size();
        QCOMPARE(ids(m_vault->loadAll()), ids({first, synced, third}));
        QCOMPARE(m_local->loads, localLoads);
        m_vault->remove(first.id);
        QCOMPARE(m_local->removed.size(), localRemoves);
    }

    // The failed save leaves the local account pending, and clear() drops the move-failure line.
    // After that the local vault cannot be read, so loadAll returns only the synced accounts and
    // logs the read error instead of throwing.
    void unreadableLocalAccountsLeaveTheSyncedOnes()
    {
        const OTPAccount synced = make(QStringLiteral("Synced"), QStringLiteral("s"));
        m_synced->put(synced);
        m_local->put(make(QStringLiteral("A"), QStringLiteral("a")));
        m_synced->beforeSave = failing("save", otherStatus);
        m_vault->prepareAfterUnlock();
        m_log->clear();
        m_local->beforeLoad = failing("load", -25308);

        QCOMPARE(ids(m_vault->loadAll()), ids({synced}));
        QCOMPARE(logLines(),
                 QStringList{QStringLiteral("error: Couldn't read local codes to merge: KeychainError -25308")});
    }

    // duplicate is skipped as already synced, while fresh and other are copied. Deleting duplicate
    // and fresh locally then fails, so both the info line and a clean-up error for 2 items are
    // logged.
    void deletingAnAccountAlsoRemovesItsLeftoverLocalCopies()
    {
        const OTPAccount synced = make(QStringLiteral("GitHub"), QStringLiteral("ana"), 1'000);
        OTPAccount duplicate = synced;
        duplicate.id = QUuid::createUuid();
        duplicate.nickname = QStringLiteral("Work");
        const OTPAccount fresh = make(QStringLiteral("New"), QStringLiteral("b"), 2'000);
        const OTPAccount other = make(QStringLiteral("Other"), QStringLiteral("c"), 3'000);
        m_synced->put(synced);
        m_local->put(duplicate);
        m_local->put(fresh);
        m_local->put(other);
        m_local->beforeRemove = failingRemoveOf({duplicate.id, fresh.id});

        m_vault->prepareAfterUnlock();

        QCOMPARE(logLines(),
                 (QStringList{QStringLiteral("info: Kept iCloud's copy of 1 code accounts already synced"),
                              QStringLiteral("error: Couldn't remove 2 local code items after moving them")}));
        // Nothing is pending: the leftovers duplicate synced accounts and stay out of view.
        QCOMPARE(ids(m_vault->loadAll()), ids({synced, fresh, other}));

        // With deletes working again, each vault remove also deletes that account's leftover local
        // copy. fresh is found by its own id, and duplicate through synced.id, the account it
        // matched. remove(other.id) adds nothing locally because other's local copy was already
        // gone.
        m_local->beforeRemove = nullptr;
        m_vault->remove(fresh.id);
        m_vault->remove(synced.id);
        m_vault->remove(other.id);
        QCOMPARE(m_local->removed.mid(m_local->removed.size() - 2), (QList<QUuid>{fresh.id, duplicate.id}));
        QCOMPARE(m_local->accounts.size(), 0);

        // The next unlock has nothing to bring back.
        m_vault->prepareAfterUnlock();
        QCOMPARE(ids(m_vault->loadAll()), QStringList());
    }

    // The move succeeds but deleting the local copy fails, leaving a leftover. remove then clears
    // the synced copy and throws on the leftover. Calling remove again, after the synced copy is
    // gone, must still find the leftover and delete it.
    void failedDeleteOfALeftoverIsReportedAndRetried()
    {
        const OTPAccount account = make(QStringLiteral("A"), QStringLiteral("a"));
        m_local->put(account);
        m_local->beforeRemove = failingRemoveOf({account.id});
        m_vault->prepareAfterUnlock();

        const auto error = caughtKeychainError([&] { m_vault->remove(account.id); });
        QVERIFY(error);
        QCOMPARE(error->operation(), QStringLiteral("delete"));
        QCOMPARE(m_synced->accounts.size(), 0);

        m_local->beforeRemove = nullptr;
        m_vault->remove(account.id);
        QCOMPARE(m_local->accounts.size(), 0);
    }

    // Each row names the operation that first meets the missing entitlement.
    void missingEntitlementFallsBackToTheLocalVault_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("load") << "load";
        QTest::newRow("save") << "save";
        QTest::newRow("delete") << "delete";
        QTest::newRow("move after unlock") << "move";
    }
    // Every synced hook throws the missing-entitlement status. Whichever operation reaches the
    // synced vault first makes the vault switch to local: a load returns the local account, a save
    // lands locally, a delete clears the local item, and a move leaves the local account in place.
    void missingEntitlementFallsBackToTheLocalVault()
    {
        QFETCH(QString, operation);
        const OTPAccount local = make(QStringLiteral("Local"), QStringLiteral("l"), 1'000);
        const OTPAccount added = make(QStringLiteral("Added"), QStringLiteral("n"), 2'000);
        m_local->put(local);
        m_synced->beforeLoad = failing("load", missingEntitlement);
        m_synced->beforeSave = failing("save", missingEntitlement);
        m_synced->beforeRemove = failing("delete", missingEntitlement);

        if (operation == QLatin1String("load")) {
            QCOMPARE(ids(m_vault->loadAll()), ids({local}));
        } else if (operation == QLatin1String("save")) {
            m_vault->save(added);
            QVERIFY(m_local->accounts.contains(added.id));
        } else if (operation == QLatin1String("delete")) {
            m_vault->remove(local.id);
            QCOMPARE(m_local->accounts.size(), 0);
        } else {
            m_vault->prepareAfterUnlock();
            QCOMPARE(m_local->accounts.size(), 1);
        }

        QVERIFY(!m_vault->isSyncing());
        // canSync stays true while isSyncing turns false, so the two report different things.
        QVERIFY(m_vault->canSync());
        QCOMPARE(logLines(), QStringList{QStringLiteral("error: iCloud Keychain unavailable, keeping codes on this "
                                                        "Mac: KeychainError -34018 status -34018")});

        // For the rest of the process everything goes to the login keyring.
        const int syncedLoads = m_synced->loads;
        // Snapshots taken after the fallback; the checks below prove that later calls, including
        // another unlock, never reach the synced vault.
        const int preparations = m_synced->preparations;
        OTPAccount later = make(QStringLiteral("Later"), QStringLiteral("x"), 3'000);
        m_vault->save(later);
        QVERIFY(m_local->accounts.contains(later.id));
        (void)m_vault->loadAll();
        m_vault->remove(later.id);
        QVERIFY(!m_local->accounts.contains(later.id));
        m_vault->prepareAfterUnlock();
        QCOMPARE(m_synced->loads, syncedLoads);
        QCOMPARE(m_synced->preparations, preparations);
        QCOMPARE(m_synced->saved.size() + m_synced->removed.size(), 0);
        // Only the first fallback is logged; the calls after it log nothing.
        QCOMPARE(logLines().size(), 1);
    }

    void otherSyncedFailuresReachTheCaller_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("load") << "load";
        QTest::newRow("save") << "save";
        QTest::newRow("delete") << "delete";
    }
    // A failure with any status other than the missing entitlement is rethrown unchanged. The
    // vault stays syncing, does not fall back, logs nothing and never touches the local vault.
    void otherSyncedFailuresReachTheCaller()
    {
        QFETCH(QString, operation);
        m_synced->beforeLoad = failing("load", otherStatus);
        m_synced->beforeSave = failing("save", otherStatus);
        m_synced->beforeRemove = failing("delete", otherStatus);

        const auto error = caughtKeychainError([&] {
            if (operation == QLatin1String("load"))
                (void)m_vault->loadAll();
            else if (operation == QLatin1String("save"))
                m_vault->save(make(QStringLiteral("A"), QStringLiteral("a")));
            else
                m_vault->remove(QUuid::createUuid());
        });

        QVERIFY(error);
        QCOMPARE(error->operation(), operation);
        QCOMPARE(error->status(), otherStatus);
        QVERIFY(m_vault->isSyncing());
        // No unlock ran, so nothing local is pending and none of these calls read or write the
        // local vault.
        QCOMPARE(m_local->loads + m_local->saved.size() + m_local->removed.size(), 0);
        QCOMPARE(logLines(), QStringList());
    }

    // merging keeps every synced account and adds only local accounts whose id is not among them.
    // The result is in vault order: localOnly 1000, shared 2000, syncedOnly 3000.
    void mergingAddsOnlyLocalIdsInVaultOrder()
    {
        const OTPAccount shared = make(QStringLiteral("Shared"), QStringLiteral("s"), 2'000);
        OTPAccount localShared = shared;
        localShared.nickname = QStringLiteral("Local version");
        const OTPAccount localOnly = make(QStringLiteral("Local"), QStringLiteral("l"), 1'000);
        const OTPAccount syncedOnly = make(QStringLiteral("Synced"), QStringLiteral("y"), 3'000);

        const QList<OTPAccount> merged = SyncAwareCodeVault::merging({localShared, localOnly}, {syncedOnly, shared});

        QCOMPARE(ids(merged), ids({localOnly, shared, syncedOnly}));
        // Where an id is in both lists, the synced version is kept, not the local one with its
        // changed nickname.
        QVERIFY(merged.at(1) == shared);
    }
};

// Expands to the test runner's main for this class; the moc include follows because the Q_OBJECT
// class is defined in this source file.
VARNELO_TEST_MAIN(TestVaultMigration)
#include "tst_vaultmigration.moc"
