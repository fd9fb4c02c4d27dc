/*
 * Builds a KeychainError's shown sentence and keeps its parts.
 */
#include "platform/KeychainError.h"

// The base is initialised first, so sentence() reads the arguments before the members move from
// them.
KeychainError::KeychainError(QString operation, qint32 status, QString systemMessage, std::optional<QString> recovery)
    : UserError(sentence(operation, status, systemMessage), std::move(recovery))
    , m_operation(std::move(operation))
    , m_status(status)
    , m_systemMessage(std::move(systemMessage))
{}

QString KeychainError::sentence(const QString &operation, qint32 status, const QString &systemMessage)
{
    // An empty message falls back to the code: "read" with status 5 gives "Keyring read failed:
    // status 5".
    const QString reason = systemMessage.isEmpty() ? QStringLiteral("status %1").arg(status) : systemMessage;
    return QStringLiteral("Keyring %1 failed: %2").arg(operation, reason);
}
