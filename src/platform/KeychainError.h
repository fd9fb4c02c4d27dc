#pragma once

#include "platform/UserError.h"

#include <QString>
#include <QtGlobal>

// A failed call to the platform's secret store. `status` is the store's own code
// for the failure (on Linux the GError code of the libsecret or D-Bus error, or one
// of the codes SecretServiceStore documents); `systemMessage` is the system's text
// for it and may be empty, in which case the sentence ends with the number instead.
// A store that knows the cause and what a user can do about it says so in a finished
// sentence of its own, the recovery; other failures have none.
class KeychainError : public UserError
{
public:
    KeychainError(QString operation, qint32 status, QString systemMessage = {},
                  std::optional<QString> recovery = std::nullopt);

    // "read", "save", "delete", "list", or a caller's own operation word.
    [[nodiscard]] const QString &operation() const noexcept { return m_operation; }
    [[nodiscard]] qint32 status() const noexcept { return m_status; }
    [[nodiscard]] const QString &systemMessage() const noexcept { return m_systemMessage; }

private:
    static QString sentence(const QString &operation, qint32 status, const QString &systemMessage);

    QString m_operation;
    qint32 m_status;
    QString m_systemMessage;
};
