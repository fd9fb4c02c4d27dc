/*
 * Holds accounts in an id-keyed hash under one mutex held through each call; test hooks inject a
 * one-shot load failure or a save limit.
 */
#include "codes/vault/InMemoryCodeVault.h"

#include "codes/vault/FileWriteError.h"

QList<OTPAccount> InMemoryCodeVault::loadAll()
{
    std::lock_guard lock(m_mutex);
    if (m_state.failNextLoad) {
        std::exception_ptr error;
        // Swapping clears the hook before rethrowing, so only one load fails.
        std::swap(error, m_state.failNextLoad);
        std::rethrow_exception(error);
    }
    QList<OTPAccount> accounts = m_state.accounts.values();
    sortInVaultOrder(accounts);
    return accounts;
}

void InMemoryCodeVault::save(const OTPAccount &account)
{
    std::lock_guard lock(m_mutex);
    if (m_state.failSaveAfter) {
        // A limit of 2 lets two saves through, counting down to 0; every later save throws and
        // stores nothing.
        if (*m_state.failSaveAfter < 1)
            throw FileWriteError();
        --*m_state.failSaveAfter;
    }
    // A buffer of its own: the caller may wipe its copy of the secret once saved.
    OTPAccount kept = account;
    kept.secret.detach();
    // Replaces any account already stored under that id.
    m_state.accounts.insert(account.id, kept);
}

void InMemoryCodeVault::remove(const QUuid &id)
{
    std::lock_guard lock(m_mutex);
    m_state.accounts.remove(id);
}

void InMemoryCodeVault::failNextLoad(std::exception_ptr error)
{
    std::lock_guard lock(m_mutex);
    m_state.failNextLoad = std::move(error);
}

void InMemoryCodeVault::setFailSaveAfter(std::optional<int> count)
{
    std::lock_guard lock(m_mutex);
    m_state.failSaveAfter = count;
}
