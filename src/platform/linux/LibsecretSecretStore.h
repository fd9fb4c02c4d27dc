#pragma once

#include "platform/SecretStore.h"

#include <QtGlobal>

#include <chrono>

// Generic passwords in the Secret Service's default collection (the login keyring),
// through libsecret. Items carry the string attributes "service" and "account"
// (plus libsecret's schema name) and a "text/plain" UTF-8 secret.
//
// The calls never prompt: a locked or missing default collection is reported as a
// KeychainError instead of asking the Secret Service to unlock or create one. The
// calls are synchronous on the caller's thread, and an unlock prompt would freeze
// it for as long as the user takes; with no prompter at all (no display) libsecret's
// own lookup even answers "no item" for a locked one. Each call as a whole is also
// bounded by `timeout`, so a Secret Service that stops answering cannot hang it.
class LibsecretSecretStore : public SecretStore
{
public:
    // KeychainError::status of the failures this store finds itself. Failures that
    // libsecret or D-Bus report carry the code of their GError (the domain is in
    // the message). The values are libsecret's and GIO's codes for the same failures.
    static constexpr qint32 statusNoValue = 1;             // SECRET_ERROR_PROTOCOL
    static constexpr qint32 statusLocked = 2;              // SECRET_ERROR_IS_LOCKED
    static constexpr qint32 statusNoDefaultCollection = 3; // SECRET_ERROR_NO_SUCH_OBJECT
    static constexpr qint32 statusNoAnswer = 24;           // G_IO_ERROR_TIMED_OUT

    static constexpr std::chrono::milliseconds defaultTimeout{10000};

    // Why a call failed on a Secret Service without a default collection, and what to do.
    [[nodiscard]] static QString noDefaultKeyringText()
    {
        return QStringLiteral("There is no login keyring. Create one in your desktop's passwords app (Passwords "
                              "and Keys on GNOME) and keep it unlocked.");
    }

    explicit LibsecretSecretStore(std::chrono::milliseconds timeout = defaultTimeout);

    [[nodiscard]] std::optional<QString> read(const QString &service, const QString &account) override;
    void save(const QString &service, const QString &account, const QString &value) override;
    void remove(const QString &service, const QString &account) override;
    [[nodiscard]] QStringList accounts(const QString &service) override;

private:
    std::chrono::milliseconds m_timeout;
};
