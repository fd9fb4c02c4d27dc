#pragma once

#include <QByteArray>
#include <QString>

// The password-encrypted container of a backup file, on raw bytes: one JSON object
// holding the key-derivation parameters and the AES-256-GCM ciphertext of whatever
// the caller seals. BackupCrypto puts the account list inside it.
//
// Both operations are synchronous and dominated by PBKDF2; run them off the GUI
// thread. Every failure throws BackupError, except seal's encryption and encoding
// failures, which throw BackupEncryptionError.
namespace BackupEnvelope {

inline constexpr int defaultIterations = 600'000;
inline constexpr int minimumIterations = 1'000;
inline constexpr int maximumIterations = 10'000'000;
inline constexpr int minimumPasswordLength = 12;
// Far above any password a person or a password manager makes; a longer one is refused
// rather than sealed with what a text field kept of it.
inline constexpr int maximumPasswordLength = 1024;
// Bounds the memory a crafted file can claim before anything is decrypted.
inline constexpr qsizetype maximumFileSize = 10 * 1024 * 1024;

// User-perceived characters (grapheme clusters), the unit of the password minimum.
[[nodiscard]] int passwordLength(const QString &password);

// Encrypts `plaintext` under a key derived from `password` with a fresh salt and
// nonce, and returns the file's bytes.
[[nodiscard]] QByteArray seal(const QByteArray &plaintext, const QString &password, int iterations = defaultIterations);

// Checks the envelope, derives the key and returns the decrypted bytes. The caller
// owns the plaintext and must wipe it once it is no longer needed.
[[nodiscard]] QByteArray open(const QByteArray &file, const QString &password);

// Overwrites the bytes in place with zeros (every copy sharing them sees zeros) and
// empties the array.
void wipe(QByteArray &bytes);

} // namespace BackupEnvelope
