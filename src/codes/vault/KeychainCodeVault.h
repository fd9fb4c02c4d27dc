#pragma once

#include "codes/vault/CodeVault.h"
#include "codes/vault/KeychainItems.h"

// Accounts in the login keyring of this machine, under one service name.
class KeychainCodeVault : public CodeVault
{
public:
    KeychainCodeVault(const QString &service, std::shared_ptr<SecretStore> store);
    // Over the platform's secret store, withheld under in-memory facilities (see KeychainItems).
    KeychainCodeVault(const QString &service, Facilities facilities);

    [[nodiscard]] const QString &service() const { return m_items.service(); }

    [[nodiscard]] QList<OTPAccount> loadAll() override { return m_items.loadAll(); }
    void save(const OTPAccount &account) override { m_items.save(account); }
    void remove(const QUuid &id) override { m_items.remove(id); }
    [[nodiscard]] qsizetype unreadableCount() const override { return m_items.unreadableCount(); }
    void recountUnreadable() override { m_items.recount(); }

    [[nodiscard]] bool isSyncing() const override { return false; }
    [[nodiscard]] bool canSync() const override { return false; }
    void prepareAfterUnlock() override {}

private:
    KeychainItems m_items;
};
