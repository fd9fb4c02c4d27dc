/*
 * Both constructors put the vault's items in the login scope under one service name, either over a
 * given store or one chosen by facilities.
 */
#include "codes/vault/KeychainCodeVault.h"

KeychainCodeVault::KeychainCodeVault(const QString &service, std::shared_ptr<SecretStore> store)
    : m_items(service, KeychainItems::Scope::login(), std::move(store))
{}

KeychainCodeVault::KeychainCodeVault(const QString &service, Facilities facilities)
    : m_items(service, KeychainItems::Scope::login(), facilities)
{}
