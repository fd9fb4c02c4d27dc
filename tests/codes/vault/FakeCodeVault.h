/*
 * Implements CodeVault over a QHash keyed by account id, so saving an id already held replaces
 * that account. loadAll sorts the values with sortInVaultOrder, as hash order is unspecified. Each
 * loadAll, save and remove first calls its hook if set. A hook that throws stops the call before
 * the hash or the saved and removed lists change, though loads has already been counted.
 */
#pragma once

#include "codes/vault/CodeVault.h"

#include <QHash>
#include <QList>

#include <functional>

// A vault whose accounts a test sets and reads directly, which records every call and
// fails where a test's hooks throw.
class FakeCodeVault : public CodeVault
{
public:
    QList<OTPAccount> loadAll() override
    {
        ++loads;
        if (beforeLoad)
            beforeLoad();
        QList<OTPAccount> result = accounts.values();
        sortInVaultOrder(result);
        return result;
    }
    void save(const OTPAccount &account) override
    {
        if (beforeSave)
            beforeSave(account);
        saved.append(account.id);
        accounts.insert(account.id, account);
    }
    void remove(const QUuid &id) override
    {
        if (beforeRemove)
            beforeRemove(id);
        removed.append(id);
        accounts.remove(id);
    }
    bool isSyncing() const override { return syncing; }
    bool canSync() const override { return false; }
    void prepareAfterUnlock() override { ++preparations; }

    // Seeds an account without recording a save.
    void put(const OTPAccount &account) { accounts.insert(account.id, account); }

    QHash<QUuid, OTPAccount> accounts;
    bool syncing = false;
    int loads = 0;
    int preparations = 0;
    QList<QUuid> saved;
    QList<QUuid> removed;
    std::function<void()> beforeLoad;
    std::function<void(const OTPAccount &)> beforeSave;
    std::function<void(const QUuid &)> beforeRemove;
};
