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
    // Names only first; each item's value is read on its own, so one bad item
    // costs only itself.
    const QStringList names = storeCall("load", [&] { return m_store->accounts(m_service); });

    QList<OTPAccount> accounts;
    QHash<QUuid, QStringList> loaded;
    for (const QString &name : names) {
        auto account = loadAccount(name);
        if (!account)
            continue;
        loaded[account->id].append(name);
        accounts.append(std::move(*account));
    }
    CodeVault::sortInVaultOrder(accounts);

    std::lock_guard lock(m_loaded->mutex);
    m_loaded->names = std::move(loaded);
    return accounts;
}

std::optional<OTPAccount> KeychainItems::loadAccount(const QString &name) const
{
    const auto value = storeCall("load", [&] { return m_store->read(m_service, name); });
    if (!value) {
        // The store answers "nothing" both for an item that went away since the list
        // (skipped quietly) and for one whose value is not text (a bad item).
        const QStringList names = storeCall("load", [&] { return m_store->accounts(m_service); });
        if (!names.contains(name))
            return std::nullopt;
    }
    return decodeAccount(value, name);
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
