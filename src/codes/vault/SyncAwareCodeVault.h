#pragma once

#include "codes/vault/CodeVault.h"

#include <QMultiHash>

#include <atomic>
#include <memory>
#include <mutex>

// Prefers the synchronised keychain and falls back to the login keyring, for the rest
// of the process, as soon as the synchronised one reports a missing entitlement.
// After every unlock it moves accounts still in the login keyring up into the
// synchronised one.
//
// Each piece of state has its own guard, held only for one read or write and never
// across a keychain call, so a flag may change between two reads in one operation;
// each read acts on what it finds.
class SyncAwareCodeVault : public CodeVault
{
public:
    SyncAwareCodeVault(std::shared_ptr<CodeVault> synced, std::shared_ptr<CodeVault> local);

    [[nodiscard]] QList<OTPAccount> loadAll() override;
    void save(const OTPAccount &account) override;
    void remove(const QUuid &id) override;
    // The vault the last load read, both when it merged them.
    [[nodiscard]] qsizetype unreadableCount() const override
    {
        if (m_usesLocal.load())
            return m_local->unreadableCount();
        return m_synced->unreadableCount() + (m_localPending.load() ? m_local->unreadableCount() : 0);
    }
    // The vaults unreadableCount() adds up.
    void recountUnreadable() override
    {
        if (!m_usesLocal.load())
            m_synced->recountUnreadable();
        if (m_usesLocal.load() || m_localPending.load())
            m_local->recountUnreadable();
    }

    // True until the vault has fallen back to the login keyring.
    [[nodiscard]] bool isSyncing() const override { return !m_usesLocal.load(); }
    [[nodiscard]] bool canSync() const override { return true; }
    // Moves the local accounts; never throws. A failed move is retried at the next unlock.
    void prepareAfterUnlock() override;

    // The synced accounts plus the local ones whose id none of them has, in vault order.
    [[nodiscard]] static QList<OTPAccount> merging(const QList<OTPAccount> &local, const QList<OTPAccount> &synced);

private:
    [[nodiscard]] QList<OTPAccount> loadLocalQuietly();
    void fallBack(const std::exception &because);
    // The local items to delete with the synced account `id`.
    [[nodiscard]] QList<QUuid> localCopies(const QUuid &id);

    std::shared_ptr<CodeVault> m_synced;
    std::shared_ptr<CodeVault> m_local;
    // Never returns to false within a process.
    std::atomic_bool m_usesLocal{false};
    // Accounts are known to remain in the login keyring after a failed move: loads
    // show them beside the synced ones and deletes remove them too.
    std::atomic_bool m_localPending{false};
    // After a move whose clean-up failed: the synced account ids mapped to the local
    // items that duplicate them. Loads need not show them (the synced copy is there),
    // but deleting the account must remove them, or the next move brings it back.
    std::mutex m_leftBehindMutex;
    QMultiHash<QUuid, QUuid> m_leftBehind;
};
