#pragma once

#include "codes/backup/BackupEnvelope.h"
#include "codes/model/OTPAccount.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <QCoroTask>

// Password-encrypted backup files of the authenticator accounts: a JSON array of the
// accounts (dates as ISO 8601 text) sealed in a BackupEnvelope. The system keeps no
// key of its own for these files; each one gets a fresh salt and nonce.
namespace BackupCrypto {

inline constexpr int defaultIterations = BackupEnvelope::defaultIterations;

// The plaintext sealed into a backup: a JSON array of the accounts, each object with
// its keys in field order and its date as ISO 8601 text. Built in one buffer of its
// final size; the caller owns it and must wipe it (BackupEnvelope::wipe).
[[nodiscard]] QByteArray encodeAccounts(const QList<OTPAccount> &accounts);

// Throws BackupError (passwordTooShort, or corrupt for an iteration count outside
// 1,000…10,000,000 or a failing random source) or BackupEncryptionError.
// Synchronous and CPU-bound: call sealInBackground from the GUI thread.
[[nodiscard]] QByteArray seal(const QList<OTPAccount> &accounts, const QString &password,
                              int iterations = defaultIterations);

// The accounts in file order. Throws BackupError only: corrupt for anything that is
// not a valid backup (an invalid account included), unsupportedVersion, or
// wrongPassword when authentication fails. The password's length is not checked.
[[nodiscard]] QList<OTPAccount> open(const QByteArray &file, const QString &password);

// The same two operations on the global thread pool, awaited by the caller's
// coroutine; their errors are rethrown in the caller.
[[nodiscard]] QCoro::Task<QByteArray> sealInBackground(QList<OTPAccount> accounts, QString password,
                                                       int iterations = defaultIterations);
[[nodiscard]] QCoro::Task<QList<OTPAccount>> openInBackground(QByteArray file, QString password);

} // namespace BackupCrypto
