/*
 * Picks the vault from the facilities and the application's info object: in memory, the login
 * keychain alone, or a sync-aware pair over one service name.
 */
#include "codes/vault/CodeVaultFactory.h"

#include "codes/vault/InMemoryCodeVault.h"
#include "codes/vault/KeychainCodeVault.h"
#include "codes/vault/SyncAwareCodeVault.h"
#include "codes/vault/SyncingCodeVault.h"
#include "core/AppVersion.h"

namespace {

std::optional<QString> nonBlankText(const QJsonObject &info, QLatin1String key)
{
    const QJsonValue value = info.value(key);
    // Missing keys, non-string values and blank text count as absent; a value that is kept is
    // returned untrimmed, surrounding spaces included.
    if (!value.isString() || value.toString().trimmed().isEmpty())
        return std::nullopt;
    return value.toString();
}

} // namespace

std::unique_ptr<CodeVault> CodeVaultFactory::makeDefault(Facilities facilities)
{
    if (facilities == Facilities::inMemory)
        return std::make_unique<InMemoryCodeVault>();
    // The info resource is read only outside the in-memory case.
    return makeFromInfo(AppVersion::info(), facilities);
}

std::unique_ptr<CodeVault> CodeVaultFactory::makeFromInfo(const QJsonObject &info, Facilities facilities)
{
    const QString name = service(info);
    // An access group alone selects the syncing pair; both keychain vaults share the same service
    // name.
    if (const auto group = accessGroup(info)) {
        return std::make_unique<SyncAwareCodeVault>(std::make_shared<SyncingCodeVault>(name, *group, facilities),
                                                    std::make_shared<KeychainCodeVault>(name, facilities));
    }
    return std::make_unique<KeychainCodeVault>(name, facilities);
}

QString CodeVaultFactory::service(const QJsonObject &info)
{
    return nonBlankText(info, serviceKey).value_or(QString(defaultService));
}

std::optional<QString> CodeVaultFactory::accessGroup(const QJsonObject &info)
{
    return nonBlankText(info, accessGroupKey);
}
