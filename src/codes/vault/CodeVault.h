#pragma once

#include "codes/model/OTPAccount.h"

#include <QList>
#include <QUuid>

// Where the authenticator accounts are kept, and the only way the codes store reads,
// writes and deletes them.
//
// Every call is synchronous. The store runs loadAll(), prepareAfterUnlock() and an
// import's saves on background threads, and other saves, remove() and the two flags on
// the main thread, so an implementation must allow any of them while another runs.
// Failures are thrown: the keychain vaults throw KeychainError (or the encoder's error
// from save()); the in-memory vault throws what its failure hooks hold.
class CodeVault
{
public:
    virtual ~CodeVault() = default;

    // Every stored account, in vault order (see sortInVaultOrder()).
    [[nodiscard]] virtual QList<OTPAccount> loadAll() = 0;
    // Stores the account under its id, replacing any stored account with that id.
    virtual void save(const OTPAccount &account) = 0;
    // Removes the account with that id; an id that is not stored is no error.
    virtual void remove(const QUuid &id) = 0;

    // Whether the accounts live in the synchronised keychain right now, so a change
    // reaches every machine signed in to it.
    [[nodiscard]] virtual bool isSyncing() const = 0;
    // Whether this configuration can synchronise at all, whether or not it does now.
    [[nodiscard]] virtual bool canSync() const = 0;
    // Run by the store once after every successful unlock, before it loads. Never throws.
    virtual void prepareAfterUnlock() = 0;
    // How many stored items the last loadAll() found but could not read as accounts, and
    // so left out (as they are); a save or remove that changes which items are left out
    // counts them again.
    [[nodiscard]] virtual qsizetype unreadableCount() const { return 0; }
    // Counts again the stored items a load would leave out, as unreadableCount() then
    // tells, changing nothing else: after a save, which may have left a copy of the account
    // elsewhere holding it no longer. It reads every item, so it is run off the main thread.
    virtual void recountUnreadable() {}

    // The order loadAll() returns: createdAt ascending, equal times by the id's
    // upper-case text ascending.
    static void sortInVaultOrder(QList<OTPAccount> &accounts);
    // The upper-case text of an id with hyphens and without braces, as items are named.
    [[nodiscard]] static QString idText(const QUuid &id);
};
