/*
 * Builds each BackupError through a named factory that pairs a kind with the version to report,
 * and gets the sentence the user sees from sentence(kind) while constructing the UserError base.
 * BackupEncryptionError appends the system message to its sentence only when that message is not
 * empty.
 */
#include "codes/backup/BackupError.h"

BackupError::BackupError(Kind kind, qint64 version)
    : UserError(sentence(kind))
    , m_kind(kind)
    , m_version(version)
{}

BackupError BackupError::unsupportedVersion(qint64 version)
{
    return BackupError(Kind::unsupportedVersion, version);
}

BackupError BackupError::wrongPassword()
{
    // Every kind but unsupportedVersion stores version 0, so operator== tells such errors apart by
    // kind alone.
    return BackupError(Kind::wrongPassword, 0);
}

BackupError BackupError::corrupt()
{
    return BackupError(Kind::corrupt, 0);
}

BackupError BackupError::passwordTooShort()
{
    return BackupError(Kind::passwordTooShort, 0);
}

QString BackupError::sentence(Kind kind)
{
    switch (kind) {
    case Kind::unsupportedVersion:
        return QStringLiteral("This backup was made by a newer version of Varnelo");
    case Kind::wrongPassword:
        return QStringLiteral("That password doesn't match this backup");
    case Kind::corrupt:
        return QStringLiteral("That file isn't a Varnelo backup");
    case Kind::passwordTooShort:
        return QStringLiteral("Use at least 12 characters");
    }
    // Every case returns, so only a value outside the four enumerators can reach this point.
    Q_UNREACHABLE();
}

BackupEncryptionError::BackupEncryptionError(const QString &systemMessage)
    : UserError(systemMessage.isEmpty() ? QStringLiteral("The backup couldn't be encrypted")
                                        : QStringLiteral("The backup couldn't be encrypted: %1").arg(systemMessage))
{}
