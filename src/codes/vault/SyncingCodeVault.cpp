/*
 * Both constructors keep items for `service` in the synced scope of `accessGroup`. One works over
 * a given secret store, the other from facilities.
 */
#include "codes/vault/SyncingCodeVault.h"

SyncingCodeVault::SyncingCodeVault(const QString &service, const QString &accessGroup,
                                   std::shared_ptr<SecretStore> store)
    : m_items(service, KeychainItems::Scope::synced(accessGroup), std::move(store))
{}

SyncingCodeVault::SyncingCodeVault(const QString &service, const QString &accessGroup, Facilities facilities)
    : m_items(service, KeychainItems::Scope::synced(accessGroup), facilities)
{}
