#pragma once

#include "platform/Facilities.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// Generic-password items of the platform's secret store, each identified by a
// service name and an account string and holding a UTF-8 text value. Every call is
// synchronous; every failure other than "no such item" throws KeychainError.
class SecretStore
{
public:
    virtual ~SecretStore() = default;

    // The item's value, or nullopt when there is no item or its value is not valid UTF-8.
    [[nodiscard]] virtual std::optional<QString> read(const QString &service, const QString &account) = 0;
    // Changes the value of an existing item in place, or adds the item.
    virtual void save(const QString &service, const QString &account, const QString &value) = 0;
    // Removes the item; a missing item is not an error.
    virtual void remove(const QString &service, const QString &account) = 0;
    // The accounts that have an item under `service`, each once.
    [[nodiscard]] virtual QStringList accounts(const QString &service) = 0;
};

// The desktop's own secret store (the Secret Service here). It never prompts: a
// locked or missing keyring is reported as an error.
[[nodiscard]] std::unique_ptr<SecretStore> makeSystemSecretStore();
// The desktop's own store, or one in memory.
[[nodiscard]] std::unique_ptr<SecretStore> makeSecretStore(Facilities facilities);
