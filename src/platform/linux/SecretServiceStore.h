#pragma once

#include "platform/SecretStore.h"

#include <QtGlobal>

#include <chrono>
#include <memory>

// Generic passwords in the Secret Service's default collection (the login keyring),
// reached with plain D-Bus method calls on the collection's and items' object paths;
// libsecret only opens the service and its transfer session and carries the secrets
// through it. Items carry the string attributes "service" and "account" (plus the
// schema name libsecret records) and a "text/plain" UTF-8 secret.
//
// The calls never prompt: a locked or missing default collection is reported as a
// KeychainError instead of asking the Secret Service to unlock or create one. The
// calls are synchronous on the caller's thread, and an unlock prompt would freeze
// it for as long as the user takes; with no prompter at all (no display) libsecret's
// own lookup even answers "no item" for a locked one. Each call as a whole is also
// bounded by `timeout`, so a Secret Service that stops answering cannot hang it.
//
// Every call reaches the Secret Service that owns its bus name at that moment. The
// connection to it (a proxy and a transfer session) is kept between calls only while
// the same process owns the name: a service that starts later, or a keyring daemon
// that restarts, is found by the next call. Calls may come from several threads.
class SecretServiceStore : public SecretStore
{
public:
    // KeychainError::status of the failures this store finds itself. Failures that
    // libsecret or D-Bus report carry the code of their GError (the domain is in
    // the message). The values are libsecret's and GIO's codes for the same failures.
    static constexpr qint32 statusNoValue = 1;             // SECRET_ERROR_PROTOCOL
    static constexpr qint32 statusLocked = 2;              // SECRET_ERROR_IS_LOCKED
    static constexpr qint32 statusNoDefaultCollection = 3; // SECRET_ERROR_NO_SUCH_OBJECT
    static constexpr qint32 statusNoAnswer = 24;           // G_IO_ERROR_TIMED_OUT
    static constexpr qint32 statusNoService = 39;          // G_IO_ERROR_CONNECTION_REFUSED

    static constexpr std::chrono::milliseconds defaultTimeout{10000};

    // Why a call failed on a Secret Service without a default collection, and what to do.
    [[nodiscard]] static QString noDefaultKeyringText()
    {
        return QStringLiteral("There is no login keyring. Create one in your desktop's passwords app (Passwords "
                              "and Keys on GNOME) and keep it unlocked.");
    }
    // Why a call failed on a session bus where nothing provides the Secret Service, and what to do.
    [[nodiscard]] static QString noSecretServiceText()
    {
        return QStringLiteral("There is no Secret Service to keep passwords in. Install the gnome-keyring package, "
                              "or start the Secret Service you use, then try again.");
    }

    explicit SecretServiceStore(std::chrono::milliseconds timeout = defaultTimeout);
    ~SecretServiceStore() override;

    [[nodiscard]] std::optional<QString> read(const QString &service, const QString &account) override;
    void save(const QString &service, const QString &account, const QString &value) override;
    void remove(const QString &service, const QString &account) override;
    [[nodiscard]] QStringList accounts(const QString &service) override;
    // Every item, several of one account too, each with its object path as its handle.
    // The values all come in one request to the service (GetSecrets), the accounts
    // in requests sent together rather than one after the other. An item removed by
    // another client since the search is left out; one locked since then fails the
    // whole read as locked. An item without an "account" attribute comes with an empty
    // account and no value, so the caller can count it.
    [[nodiscard]] QList<Item> readAll(const QString &service) override;
    [[nodiscard]] QList<Item> readItems(const QString &service, const QString &account) override;
    // Reach the one item at the handle's object path, and no other of its account; only
    // while that item is in the default collection and still carries the service and
    // account, as the daemon may have given the path to another item since.
    bool changeItem(const QString &service, const QString &account, const QString &handle,
                    const QString &value) override;
    bool removeItem(const QString &service, const QString &account, const QString &handle) override;
    // The item's "Created" and "Modified" properties, and the number that ends its path.
    [[nodiscard]] std::optional<Times> itemTimes(const QString &service, const QString &handle) override;
    QString addItem(const QString &service, const QString &account, const QString &value) override;

    // The connection kept between calls; defined with the calls.
    class Connection;

private:
    std::chrono::milliseconds m_timeout;
    std::unique_ptr<Connection> m_connection;
};
