/*
 * Moves accounts in three passes. First it pairs each source account with a destination
 * counterpart or queues it for copying. Then it copies the queue, rolling back on the first failed
 * save. Finally it deletes every source account and collects any deletion failures into
 * VaultMigrationError.
 */
#include "codes/vault/VaultMigration.h"

#include "codes/model/Logging.h"
#include "codes/model/SameAccount.h"
#include "codes/vault/CodeVault.h"
#include "codes/vault/VaultMigrationError.h"

#include <algorithm>

namespace {

// The destination account that already stands for `account`, if any.
const OTPAccount *counterpart(const OTPAccount &account, const QList<OTPAccount> &destination)
{
    // An id match anywhere in the list beats a key-and-labels match, even one that appears
    // earlier.
    for (const OTPAccount &candidate : destination) {
        if (candidate.id == account.id)
            return &candidate;
    }
    for (const OTPAccount &candidate : destination) {
        if (hasSameKeyAndLabels(candidate, account))
            return &candidate;
    }
    return nullptr;
}

} // namespace

int VaultMigration::migrate(CodeVault &source, CodeVault &destination)
{
    const QList<OTPAccount> local = source.loadAll();
    // With nothing to move, the destination is never read.
    if (local.isEmpty())
        return 0;
    const QList<OTPAccount> synced = destination.loadAll();

    // Each source account's id mapped to the destination account it ends up as.
    QHash<QUuid, QUuid> destinationIds;
    QList<OTPAccount> toCopy;
    for (const OTPAccount &account : local) {
        if (const OTPAccount *existing = counterpart(account, synced)) {
            destinationIds.insert(account.id, existing->id);
        } else {
            destinationIds.insert(account.id, account.id);
            toCopy.append(account);
        }
    }
    // Example: 5 local accounts with 2 queued for copying gives 3 kept.
    const auto kept = local.size() - toCopy.size();
    if (kept > 0)
        qCInfo(lcCodes, "Kept iCloud's copy of %ld code accounts already synced", long(kept));

    QList<QUuid> copied;
    for (const OTPAccount &account : std::as_const(toCopy)) {
        try {
            destination.save(account);
        } catch (...) {
            // Only copies made in this call are removed. The save's own error is rethrown, and the
            // source has not been touched yet.
            long rollbackFailures = 0;
            for (const QUuid &id : std::as_const(copied)) {
                try {
                    destination.remove(id);
                } catch (...) {
                    ++rollbackFailures;
                }
            }
            if (rollbackFailures > 0)
                qCCritical(lcCodes, "Couldn't roll back %ld copied code accounts", rollbackFailures);
            throw;
        }
        copied.append(account.id);
    }

    int cleanupFailures = 0;
    QMultiHash<QUuid, QUuid> leftBehind;
    // Matched accounts are deleted too, since the destination now holds a copy of each.
    for (const OTPAccount &account : local) {
        try {
            source.remove(account.id);
        } catch (...) {
            ++cleanupFailures;
            // The key is the destination id. For example, local L matched to synced S is recorded
            // as S→L, so deleting S also finds L.
            leftBehind.insert(destinationIds.value(account.id), account.id);
        }
    }
    if (cleanupFailures > 0)
        throw VaultMigrationError::cleanupFailed(cleanupFailures, std::move(leftBehind));
    // Returns the number copied; matched accounts are not counted.
    return int(copied.size());
}
