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

    // Each id is one account, shown once. Its item is the one named for the id, else the
    // first found; other items that carry the same id are that account's copies only
    // when they hold the same account, and are then saved and deleted with it. An item
    // that holds another account under this id is left out and left alone: a row must
    // never stand for, or delete, an account it does not show.
    struct Found {
        OTPAccount account;
        QStringList names;
    };
    QList<Found> found;
    QHash<QUuid, qsizetype> foundAt;
    qsizetype unreadable = 0;
    for (const SecretStore::Item &item : items) {
        if (item.account.isEmpty()) {
            qCCritical(lcCodeVault, "Skipping a code item without an account name");
            ++unreadable;
            continue;
        }
        auto account = decodeAccount(item.value, item.account);
        if (!account) {
            ++unreadable;
            continue;
        }
        const auto at = foundAt.constFind(account->id);
        if (at == foundAt.cend()) {
            foundAt.insert(account->id, found.size());
            found.append(Found{std::move(*account), {item.account}});
            continue;
        }
        Found &first = found[*at];
        const bool canonical = item.account == CodeVault::idText(account->id);
        if (*account == first.account) {
            if (canonical)
                first.names.prepend(item.account);
            else
                first.names.append(item.account);
            continue;
        }
        // Two accounts under one id: the item named for it wins.
        const QStringList left = canonical ? first.names : QStringList{item.account};
        for (const QString &name : left)
            qCCritical(lcCodeVault, "Skipping code item %s: it holds another account under the id of %s",
                       qUtf8Printable(name), qUtf8Printable(CodeVault::idText(account->id)));
        unreadable += left.size();
        if (canonical)
            first = Found{std::move(*account), {item.account}};
    }

    QList<OTPAccount> accounts;
    accounts.reserve(found.size());
    QHash<QUuid, QStringList> loaded;
    for (Found &entry : found) {
        loaded.insert(entry.account.id, std::move(entry.names));
        accounts.append(std::move(entry.account));
    }
    CodeVault::sortInVaultOrder(accounts);

    std::lock_guard lock(m_loaded->mutex);
    m_loaded->names = std::move(loaded);
    m_loaded->unreadable = unreadable;
    return accounts;
}

qsizetype KeychainItems::unreadableCount() const
{
    std::lock_guard lock(m_loaded->mutex);
    return m_loaded->unreadable;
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
    // The items the account was loaded from, or the one named for it when it was not
    // loaded (added since): never an item that holds another account.
    QStringList names = loadedNames(id);
    if (names.isEmpty())
        names.append(CodeVault::idText(id));
    for (const QString &name : std::as_const(names))
        storeCall("delete", [&] { m_store->remove(m_service, name); });

    std::lock_guard lock(m_loaded->mutex);
    m_loaded->names.remove(id);
}
