/*
 * Forwards each call to the given secret store under the fixed service name, so the account string
 * alone tells items apart.
 */
#include "core/KeychainStore.h"

#include "platform/SecretStore.h"

KeychainStore::KeychainStore(SecretStore &store)
    : m_store(store)
{}

std::optional<QString> KeychainStore::read(const QString &account) const
{
    return m_store.read(service, account);
}

void KeychainStore::save(const QString &value, const QString &account)
{
    m_store.save(service, account, value);
}

void KeychainStore::remove(const QString &account)
{
    m_store.remove(service, account);
}
