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
// An item's name is what addresses it. An item whose name differs from the id in its
// JSON (written by hand, or by an older version) is still loaded, and later saves and
// deletes of that account reach it through the name it was loaded from; otherwise a
// deleted account would come back on the next load. One id is one account: an item that
// holds a different account under an id already loaded is left out (and counted as
// unreadable), so deleting the account shown never deletes it.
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
    // skipped and logged, each, and left as they are.
    [[nodiscard]] QList<OTPAccount> loadAll() const;
    // How many items the last loadAll() skipped.
    [[nodiscard]] qsizetype unreadableCount() const;
    // Stores the account, changing its item in place or adding one.
    void save(const OTPAccount &account) const;
    // Removes the account's items; none is no error.
    void remove(const QUuid &id) const;

private:
    // The item names each account id was last loaded from, shared by copies.
    struct LoadedNames {
        std::mutex mutex;
        QHash<QUuid, QStringList> names;
        qsizetype unreadable = 0;
    };

    void checkAvailable(const char *operation) const;
    [[nodiscard]] static std::optional<OTPAccount> decodeAccount(const std::optional<QString> &data,
                                                                 const QString &name);
    [[nodiscard]] QStringList loadedNames(const QUuid &id) const;

    QString m_service;
    Scope m_scope;
    // Null when the platform's store is withheld from this process.
    std::shared_ptr<SecretStore> m_store;
    std::shared_ptr<LoadedNames> m_loaded;
};
