#pragma once

#include "codes/model/OTPAccount.h"
#include "platform/Facilities.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <mutex>

class SecretStore;

// The authenticator accounts as generic-password items of the platform's secret
// store: one item per account under one service name, named by the upper-case text
// of the account's id, holding the account's JSON ("createdAt" as seconds since
// 2001-01-01). Every failure of the store is thrown as KeychainError with the
// operation "load", "save" or "delete".
//
// An item is reached through the handle it was read or added under, never through its
// name alone: two items may share a name, and a save or delete reaches only the items
// read as that account. An item whose name differs from the id in its JSON (written by
// hand, or by an older version) is still loaded, and later saves and deletes of that
// account reach it; otherwise a deleted account would come back on the next load. An
// item named for an id that another item of that name holds is not that account: it is
// left out, counted as unreadable and left alone. One id is one account, decided the
// same way whatever order the store lists its items in: items under one id that hold
// the same key and labels are copies of one account (a save that failed midway leaves
// copies that differ in their other fields), shown once from the copy changed last and
// saved and deleted together. Of items under one id that hold different accounts, the
// one named for the id and made first stands for it; the others are left out like the
// items above, so deleting or changing the account shown never reaches them.
class KeychainItems
{
public:
    // Where the items live: the login keyring of this machine, or the synchronised
    // keychain in an access group. This platform has no synchronised keychain, so the
    // synced scope answers every operation with statusMissingEntitlement, which makes
    // the sync-aware vault fall back to the login scope.
    class Scope
    {
    public:
        [[nodiscard]] static Scope login() { return Scope(false, {}); }
        [[nodiscard]] static Scope synced(const QString &accessGroup) { return Scope(true, accessGroup); }

        [[nodiscard]] bool isSynced() const { return m_synced; }
        // Empty in the login scope.
        [[nodiscard]] const QString &accessGroup() const { return m_accessGroup; }

    private:
        Scope(bool synced, QString accessGroup)
            : m_synced(synced)
            , m_accessGroup(std::move(accessGroup))
        {}
        bool m_synced;
        QString m_accessGroup;
    };

    // The keychain's statuses for "not available under a test host" and for a
    // process without the entitlement to the synchronised keychain.
    static constexpr qint32 statusNotAvailable = -25291;
    static constexpr qint32 statusMissingEntitlement = -34018;

    // Over `store`: a test that wants a real store (a private Secret Service) passes it here.
    KeychainItems(QString service, Scope scope, std::shared_ptr<SecretStore> store);
    // Over the platform's secret store, which in-memory facilities (the test harness)
    // never reach: there every operation throws statusNotAvailable.
    KeychainItems(QString service, Scope scope, Facilities facilities);

    [[nodiscard]] const QString &service() const { return m_service; }
    [[nodiscard]] const Scope &scope() const { return m_scope; }

    // Every valid stored account, sorted; items that do not hold a valid account are
    // skipped and logged, each, and left as they are. Loads may overlap: the items and
    // count of the load that started last are kept, whichever ends last, except for an
    // account saved or deleted since that load read the items, whose items stay as the
    // save or delete left them.
    [[nodiscard]] QList<OTPAccount> loadAll() const;
    // How many items the last loadAll() skipped.
    [[nodiscard]] qsizetype unreadableCount() const;
    // Stores the account, changing its items in place: those it was loaded from or saved
    // to, else those named for its id that hold it; adds one when there is none.
    void save(const OTPAccount &account) const;
    // Removes the account's items, found as save() finds them; none is no error.
    void remove(const QUuid &id) const;

private:
    // One item as the store handed it out: the name it was read under and its handle.
    struct ItemRef {
        QString name;
        QString handle;
    };

    // The items each account id was last loaded from or saved to, shared by copies.
    struct LoadedItems {
        std::mutex mutex;
        QHash<QUuid, QList<ItemRef>> handles;
        qsizetype unreadable = 0;
        // Counts the loads started; a load keeps its findings only while it is the last.
        quint64 startedLoads = 0;
        // Saves and deletes while loads run: a load read the items before them, so for
        // those ids what they left stands rather than what the load found. Emptied
        // once no load runs.
        int runningLoads = 0;
        quint64 changes = 0;
        QHash<QUuid, quint64> changedAt;
    };

    void checkAvailable(const char *operation) const;
    [[nodiscard]] static std::optional<OTPAccount> decodeAccount(const std::optional<QString> &data,
                                                                 const QString &name);
    [[nodiscard]] QList<ItemRef> loadedHandles(const QUuid &id) const;
    void remember(const QUuid &id, const QList<ItemRef> &handles) const;
    // The items named for `id` that hold the account with that id, as they are now.
    [[nodiscard]] QList<ItemRef> itemsHolding(const QUuid &id, const char *operation) const;

    QString m_service;
    Scope m_scope;
    // Null when the platform's store is withheld from this process.
    std::shared_ptr<SecretStore> m_store;
    std::shared_ptr<LoadedItems> m_loaded;
};
