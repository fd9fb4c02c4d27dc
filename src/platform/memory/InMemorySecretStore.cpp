/*
 * Secrets are kept in a map ordered by (service, account), so all accounts of one service sit next
 * to each other.
 */
#include "platform/memory/InMemorySecretStore.h"

std::optional<QString> InMemorySecretStore::read(const QString &service, const QString &account)
{
    const auto it = m_items.find({service, account});
    if (it == m_items.end())
        return std::nullopt;
    return it->second;
}

void InMemorySecretStore::save(const QString &service, const QString &account, const QString &value)
{
    m_items[{service, account}] = value;
}

void InMemorySecretStore::remove(const QString &service, const QString &account)
{
    m_items.erase({service, account});
}

QStringList InMemorySecretStore::accounts(const QString &service)
{
    QStringList result;
    // An empty account sorts first among pairs with this service. The walk therefore starts at the
    // service's first entry and stops at the first other service. Accounts come out sorted.
    for (auto it = m_items.lower_bound({service, QString()}); it != m_items.end() && it->first.first == service; ++it)
        result.append(it->first.second);
    return result;
}
