#pragma once

#include "platform/SecretStore.h"

#include <map>
#include <utility>

// Items kept in the process only, lost when it ends: what the secret stores use
// under the test harness so tests never reach the user's keyring.
class InMemorySecretStore : public SecretStore
{
public:
    [[nodiscard]] std::optional<QString> read(const QString &service, const QString &account) override;
    void save(const QString &service, const QString &account, const QString &value) override;
    void remove(const QString &service, const QString &account) override;
    [[nodiscard]] QStringList accounts(const QString &service) override;

private:
    std::map<std::pair<QString, QString>, QString> m_items;
};
