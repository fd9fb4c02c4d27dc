/*
 * Makes OTPAccount values for the vault tests, each with a fresh random id, a UTC creation time
 * given in milliseconds since the epoch and a default secret. It also turns account lists into
 * their ids' text in the same order, so failed comparisons print readable ids.
 */
#pragma once

#include "codes/vault/CodeVault.h"

#include <QStringList>
#include <QTest>

// Accounts for the vault tests, and their ids as text for readable comparisons.
namespace VaultAccounts {

inline OTPAccount make(const QString &issuer, const QString &accountName, qint64 createdAtMSecs = 1'700'000'000'123,
                       const QByteArray &secret = QByteArray("12345678901234567890"))
{
    OTPAccount account;
    account.id = QUuid::createUuid();
    account.secret = secret;
    account.issuer = issuer;
    account.accountName = accountName;
    account.createdAt = QDateTime::fromMSecsSinceEpoch(createdAtMSecs, Qt::UTC);
    return account;
}

inline QStringList ids(const QList<OTPAccount> &accounts)
{
    QStringList result;
    for (const OTPAccount &account : accounts)
        result.append(CodeVault::idText(account.id));
    return result;
}

inline QStringList ids(std::initializer_list<OTPAccount> accounts)
{
    return ids(QList<OTPAccount>(accounts));
}

} // namespace VaultAccounts
