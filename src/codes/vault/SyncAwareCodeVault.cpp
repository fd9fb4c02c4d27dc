/*
 * Sends loads, saves and deletes to the synced vault until it reports a missing entitlement, then
 * to the local vault for the rest of the process. prepareAfterUnlock moves local accounts into the
 * synced vault through VaultMigration. A failed move sets m_localPending, so loads merge the local
 * accounts in and deletes also remove local copies. A move whose clean-up failed fills
 * m_leftBehind, so deleting an account also reaches its stranded local duplicates. Failures are
 * logged by type name and status, never by message text.
 */
#include "codes/vault/SyncAwareCodeVault.h"

#include "codes/model/Logging.h"
#include "codes/vault/KeychainItems.h"
#include "codes/vault/VaultMigration.h"
#include "codes/vault/VaultMigrationError.h"
#include "platform/KeychainError.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace {

// True only for the missing-entitlement status. Callers rethrow every other keychain error
// unchanged.
bool isMissingEntitlement(const KeychainError &error)
{
    return error.status() == KeychainItems::statusMissingEntitlement;
}

// An error's kind and number for the log: a keychain failure's status, else the
// exception's type name and 0. Never its text, which may quote stored data.
struct ErrorIdentity {
    QByteArray domain;
    long code = 0;
};

// Uses the dynamic type's demangled name, or the raw mangled name when demangling fails. The code
// stays 0 unless the error is a KeychainError.
ErrorIdentity identify(const std::exception &error)
{
    ErrorIdentity identity;
    int status = 0;
    const char *mangled = typeid(error).name();
    // __cxa_demangle returns malloc'd memory, or null on failure, so the pointer is released with
    // std::free.
    std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                          &std::free);
    identity.domain = demangled ? QByteArray(demangled.get()) : QByteArray(mangled);
    if (const auto *keychainError = dynamic_cast<const KeychainError *>(&error))
        identity.code = keychainError->status();
    return identity;
}

} // namespace

SyncAwareCodeVault::SyncAwareCodeVault(std::shared_ptr<CodeVault> synced, std::shared_ptr<CodeVault> local)
    : m_synced(std::move(synced))
    , m_local(std::move(local))
{}

QList<OTPAccount> SyncAwareCodeVault::loadAll()
{
    // Once the vault has fallen back, the synced vault is never asked again.
    if (m_usesLocal.load())
        return m_local->loadAll();
    QList<OTPAccount> synced;
    try {
        synced = m_synced->loadAll();
    } catch (const KeychainError &error) {
        // Any other keychain error reaches the caller, and the vault keeps using the synced
        // keychain.
        if (!isMissingEntitlement(error))
            throw;
        fallBack(error);
        return m_local->loadAll();
    }
    // The flag is read again because another thread may have fallen back meanwhile. Local items
    // are read without throwing, so a local failure still returns the synced list.
    if (!m_usesLocal.load() && m_localPending.load())
        return merging(loadLocalQuietly(), synced);
    return synced;
}

QList<OTPAccount> SyncAwareCodeVault::loadLocalQuietly()
{
    try {
        return m_local->loadAll();
    } catch (const std::exception &error) {
        const auto identity = identify(error);
        qCCritical(lcCodes, "Couldn't read local codes to merge: %s %ld", identity.domain.constData(), identity.code);
    } catch (...) {
        qCCritical(lcCodes, "Couldn't read local codes to merge: %s %ld", "unknown", 0L);
    }
    // A failed local read is logged and contributes nothing to the merge.
    return {};
}

QList<OTPAccount> SyncAwareCodeVault::merging(const QList<OTPAccount> &local, const QList<OTPAccount> &synced)
{
    QSet<QUuid> syncedIds;
    for (const OTPAccount &account : synced)
        syncedIds.insert(account.id);
    // On a shared id the synced entry wins. Example: synced {A, B} and local {B', C} merge to {A,
    // B, C}, which is then sorted.
    QList<OTPAccount> merged = synced;
    for (const OTPAccount &account : local) {
        if (!syncedIds.contains(account.id))
            merged.append(account);
    }
    sortInVaultOrder(merged);
    return merged;
}

void SyncAwareCodeVault::save(const OTPAccount &account)
{
    if (m_usesLocal.load()) {
        m_local->save(account);
        return;
    }
    try {
        m_synced->save(account);
    } catch (const KeychainError &error) {
        if (!isMissingEntitlement(error))
            throw;
        fallBack(error);
        m_local->save(account);
    }
}

void SyncAwareCodeVault::remove(const QUuid &id)
{
    if (m_usesLocal.load()) {
        m_local->remove(id);
        return;
    }
    try {
        m_synced->remove(id);
    } catch (const KeychainError &error) {
        if (!isMissingEntitlement(error))
            throw;
        fallBack(error);
        m_local->remove(id);
        return;
    }
    // Another thread may have fallen back since the synced delete; in that case no local items are
    // touched here.
    if (m_usesLocal.load())
        return;
    // Local items that still stand for this account would come back through the next
    // combined load or the next move.
    for (const QUuid &localId : localCopies(id)) {
        m_local->remove(localId);
        // The lock is taken only after the keychain call. If m_local->remove throws, the map entry
        // is kept for a later delete.
        std::lock_guard lock(m_leftBehindMutex);
        m_leftBehind.remove(id, localId);
    }
}

QList<QUuid> SyncAwareCodeVault::localCopies(const QUuid &id)
{
    QList<QUuid> copies;
    {
        std::lock_guard lock(m_leftBehindMutex);
        copies = m_leftBehind.values(id);
    }
    // Example: m_leftBehind holds S→L1 and S→L2, and the vault is pending, so the call yields [S,
    // L1, L2]. Without pending, it yields only [L1, L2].
    if (m_localPending.load() && !copies.contains(id))
        copies.prepend(id);
    return copies;
}

void SyncAwareCodeVault::fallBack(const std::exception &because)
{
    // The flag is set before logging, so concurrent calls already route to the local vault.
    m_usesLocal.store(true);
    const auto identity = identify(because);
    qCCritical(lcCodes, "iCloud Keychain unavailable, keeping codes on this Mac: %s %ld status %d",
               identity.domain.constData(), identity.code, int(identity.code));
}

void SyncAwareCodeVault::prepareAfterUnlock()
{
    // After a fallback nothing is moved; the local vault is already the one in use.
    if (m_usesLocal.load())
        return;
    m_synced->prepareAfterUnlock();
    try {
        const int moved = VaultMigration::migrate(*m_local, *m_synced);
        // A complete move clears both records, since no local copy remains.
        m_localPending.store(false);
        {
            std::lock_guard lock(m_leftBehindMutex);
            m_leftBehind.clear();
        }
        if (moved > 0)
            qCInfo(lcCodes, "Moved %ld code accounts to iCloud Keychain", long(moved));
    } catch (const VaultMigrationError &error) {
        // Every account is in the synchronised keychain already; only duplicates remain.
        m_localPending.store(false);
        {
            std::lock_guard lock(m_leftBehindMutex);
            // The map is replaced, not extended, with the duplicates this move left.
            m_leftBehind = error.leftBehind();
        }
        qCCritical(lcCodes, "Couldn't remove %ld local code items after moving them", long(error.remaining()));
    } catch (const KeychainError &error) {
        if (isMissingEntitlement(error)) {
            // The local accounts stay where they are, and pending is not set, because every load
            // now reads the local vault anyway.
            fallBack(error);
            return;
        }
        // Loads keep showing the local accounts until a later unlock's move succeeds.
        m_localPending.store(true);
        const auto identity = identify(error);
        qCCritical(lcCodes, "Couldn't move local codes to iCloud Keychain, retrying next unlock: %s %ld",
                   identity.domain.constData(), identity.code);
    } catch (const std::exception &error) {
        m_localPending.store(true);
        const auto identity = identify(error);
        qCCritical(lcCodes, "Couldn't move local codes to iCloud Keychain, retrying next unlock: %s %ld",
                   identity.domain.constData(), identity.code);
    } catch (...) {
        m_localPending.store(true);
        qCCritical(lcCodes, "Couldn't move local codes to iCloud Keychain, retrying next unlock: %s %ld", "unknown",
                   0L);
    }
}
