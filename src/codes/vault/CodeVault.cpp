/*
 * Defines the order loadAll() returns and the id text that names stored items.
 */
#include "codes/vault/CodeVault.h"

#include <algorithm>

void CodeVault::sortInVaultOrder(QList<OTPAccount> &accounts)
{
    // The stable sort leaves accounts that tie on both time and id text in their incoming order.
    std::stable_sort(accounts.begin(), accounts.end(), [](const OTPAccount &left, const OTPAccount &right) {
        if (left.createdAt != right.createdAt)
            return left.createdAt < right.createdAt;
        return idText(left.id) < idText(right.id);
    });
}

QString CodeVault::idText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}
