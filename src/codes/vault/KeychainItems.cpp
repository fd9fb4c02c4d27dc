#include "codes/vault/KeychainItems.h"

#include "codes/model/Logging.h"
#include "codes/model/OTPImportError.h"
#include "codes/vault/CodeVault.h"
#include "platform/Facilities.h"
#include "platform/KeychainError.h"
#include "platform/SecretStore.h"

namespace {

// Runs one call to the secret store, reporting its failure under the vault's own
// operation word ("list" and "read" are both part of a load).
template <typename Call> auto storeCall(const char *operation, Call &&call)
{
    try {
        return call();
    } catch (const KeychainError &error) {
        throw KeychainError(QString::fromLatin1(operation), error.status(), error.systemMessage(), error.recovery());
    }
}

} // namespace

KeychainItems::KeychainItems(QString service, Scope scope, std::shared_ptr<SecretStore> store)
    : m_service(std::move(service))
    , m_scope(std::move(scope))
    , m_store(std::move(store))
    , m_loaded(std::make_shared<LoadedNames>())
{}

KeychainItems::KeychainItems(QString service, Scope scope, Facilities facilities)
    : KeychainItems(std::move(service), std::move(scope),
                    facilities == Facilities::machine ? std::shared_ptr<SecretStore>(makeSystemSecretStore()) : nullptr)
{}

void KeychainItems::checkAvailable(const char *operation) const
{
    if (!m_store)
        throw KeychainError(QString::fromLatin1(operation), statusNotAvailable);
    if (m_scope.isSynced())
        throw KeychainError(QString::fromLatin1(operation), statusMissingEntitlement,
                            QStringLiteral("This system has no synchronised keychain."));
}

QList<OTPAccount> KeychainItems::loadAll() const
{
    checkAvailable("load");
    // Every item with its value at once; an item that does not hold a valid account
    // costs only itself.
    const QList<SecretStore::Item> items = storeCall("load", [&] { return m_store->readAll(m_service); });

    QList<OTPAccount> accounts;
    accounts.reserve(items.size());
    QHash<QUuid, QStringList> loaded;
    for (const SecretStore::Item &item : items) {
        auto account = decodeAccount(item.value, item.account);
        if (!account)
            continue;
        loaded[account->id].append(item.account);
        accounts.append(std::move(*account));
    }
    CodeVault::sortInVaultOrder(accounts);

    std::lock_guard lock(m_loaded->mutex);
    m_loaded->names = std::move(loaded);
    return accounts;
}

std::optional<OTPAccount> KeychainItems::decodeAccount(const std::optional<QString> &data, const QString &name)
{
    const auto account =
        data ? OTPAccount::decodeJson(data->toUtf8(), OTPAccount::DateEncoding::secondsSinceReferenceDate)
             : std::nullopt;
    if (!account) {
        qCCritical(lcCodeVault, "Skipping undecodable code item %s", qUtf8Printable(name));
        return std::nullopt;
    }
    try {
        account->validate();
    } catch (const OTPImportError &) {
        qCCritical(lcCodeVault, "Skipping invalid code item %s", qUtf8Printable(name));
        return std::nullopt;
    }
    return account;
}

QStringList KeychainItems::loadedNames(const QUuid &id) const
{
    std::lock_guard lock(m_loaded->mutex);
    return m_loaded->names.value(id);
}

void KeychainItems::save(const OTPAccount &account) const
{
    checkAvailable("save");
    const QString json = QString::fromUtf8(account.encodeJson(OTPAccount::DateEncoding::secondsSinceReferenceDate));
    QStringList names = loadedNames(account.id);
    if (names.isEmpty())
        names.append(CodeVault::idText(account.id));
    for (const QString &name : std::as_const(names))
        storeCall("save", [&] { m_store->save(m_service, name, json); });
}

void KeychainItems::remove(const QUuid &id) const
{
    checkAvailable("delete");
    QStringList names = loadedNames(id);
    const QString canonical = CodeVault::idText(id);
    if (!names.contains(canonical))
        names.prepend(canonical);
    for (const QString &name : std::as_const(names))
        storeCall("delete", [&] { m_store->remove(m_service, name); });

    std::lock_guard lock(m_loaded->mutex);
    m_loaded->names.remove(id);
}
