#pragma once

#include "platform/UserError.h"

#include <QtGlobal>

// Why a backup file could not be written or read. The four kinds are the only
// failures a caller distinguishes; each carries the sentence the settings show.
class BackupError : public UserError
{
public:
    enum class Kind {
        unsupportedVersion, // the file's format version is not one this build reads
        wrongPassword,      // authenticated decryption failed: wrong password or an altered file
        corrupt,            // anything else about the file, or key derivation / random generation failed
        passwordTooShort,   // sealing with fewer than twelve user-perceived characters
    };

    [[nodiscard]] static BackupError unsupportedVersion(qint64 version);
    [[nodiscard]] static BackupError wrongPassword();
    [[nodiscard]] static BackupError corrupt();
    [[nodiscard]] static BackupError passwordTooShort();

    [[nodiscard]] Kind kind() const noexcept { return m_kind; }
    // The file's version for unsupportedVersion, 0 otherwise.
    [[nodiscard]] qint64 version() const noexcept { return m_version; }

    friend bool operator==(const BackupError &a, const BackupError &b) noexcept
    {
        return a.m_kind == b.m_kind && a.m_version == b.m_version;
    }

private:
    BackupError(Kind kind, qint64 version);
    static QString sentence(Kind kind);

    Kind m_kind;
    qint64 m_version;
};

// The platform's cipher or encoder failed while writing a backup. This is no fault
// of the user's input, so it stays apart from BackupError.
class BackupEncryptionError : public UserError
{
public:
    explicit BackupEncryptionError(const QString &systemMessage);
};
