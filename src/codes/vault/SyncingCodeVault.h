#pragma once

#include "codes/vault/CodeVault.h"
#include "codes/vault/KeychainItems.h"

// Accounts in the synchronised keychain, in one access group. This platform has none,
// so every load, save and delete reports a missing entitlement; the sync-aware vault
// then keeps the accounts in the login keyring instead.
class SyncingCodeVault : public CodeVault
{
public:
    SyncingCodeVault(const QString &service, const QString &accessGroup, std::shared_ptr<SecretStore> store);
    // Over the platform's secret store, withheld under in-memory facilities (see KeychainItems).
    SyncingCodeVault(const QString &service, const QString &accessGroup, Facilities facilities);

    [[nodiscard]] const QString &service() const { return m_items.service(); }
    [[nodiscard]] const QString &accessGroup() const { return m_items.scope().accessGroup(); }

    [[nodiscard]] QList<OTPAccount> loadAll() override { return m_items.loadAll(); }
    void save(const OTPAccount &account) override { m_items.save(account); }
    void remove(const QUuid &id) override { m_items.remove(id); }
    [[nodiscard]] qsizetype unreadableCount() const override { return m_items.unreadableCount(); }
    void recountUnreadable() override { m_items.recount(); }

    [[nodiscard]] bool isSyncing() const override { return true; }
    [[nodiscard]] bool canSync() const override { return false; }
    // Where items can synchronise, they are re-stamped as readable only while the
    // device is unlocked, whoever created them. With no synchronised keychain here
    // there is no item to re-stamp, so nothing is called.
    void prepareAfterUnlock() override {}

private:
    KeychainItems m_items;
};
