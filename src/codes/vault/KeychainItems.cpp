#include "codes/vault/KeychainItems.h"

#include "codes/model/Logging.h"
#include "codes/model/OTPImportError.h"
#include "codes/vault/CodeVault.h"
#include "platform/Facilities.h"
#include "platform/KeychainError.h"
#include "platform/SecretStore.h"

#include <QSet>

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
    , m_loaded(std::make_shared<LoadedItems>())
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
    quint64 ticket = 0;
    {
        std::lock_guard lock(m_loaded->mutex);
        ticket = ++m_loaded->startedLoads;
    }
    // Every item with its value at once; an item that does not hold a valid account
    // costs only itself.
    const QList<SecretStore::Item> items = storeCall("load", [&] { return m_store->readAll(m_service); });

    struct Decoded {
        const SecretStore::Item *item;
        OTPAccount account;
    };
    QList<Decoded> decoded;
    decoded.reserve(items.size());
    qsizetype unreadable = 0;
    // The names that an item named for the id it holds has: any other item of such a
    // name was not written as that account, whatever it holds.
    QSet<QString> heldNames;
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
        if (item.account == CodeVault::idText(account->id))
            heldNames.insert(item.account);
        decoded.append(Decoded{&item, std::move(*account)});
    }

    // Each id is one account, shown once. Its item is the one named for the id, else the
    // first found; other items that carry the same id are that account's copies only
    // when they hold the same account, and are then saved and deleted with it. An item
    // that holds another account under this id is left out and left alone: a row must
    // never stand for, or change, an account it does not show.
    struct Found {
        OTPAccount account;
        QList<const SecretStore::Item *> items;
    };
    QList<Found> found;
    QHash<QUuid, qsizetype> foundAt;
    for (Decoded &entry : decoded) {
        const SecretStore::Item &item = *entry.item;
        const bool canonical = item.account == CodeVault::idText(entry.account.id);
        if (!canonical && heldNames.contains(item.account)) {
            qCCritical(lcCodeVault, "Skipping code item %s: it holds another account than the one it is named for",
                       qUtf8Printable(item.account));
            ++unreadable;
            continue;
        }
        const auto at = foundAt.constFind(entry.account.id);
        if (at == foundAt.cend()) {
            foundAt.insert(entry.account.id, found.size());
            found.append(Found{std::move(entry.account), {&item}});
            continue;
        }
        Found &first = found[*at];
        if (entry.account == first.account) {
            first.items.append(&item);
            continue;
        }
        // Two accounts under one id: the item named for it wins.
        const QList<const SecretStore::Item *> left = canonical ? first.items : QList{&item};
        for (const SecretStore::Item *skipped : left)
            qCCritical(lcCodeVault, "Skipping code item %s: it holds another account under the id of %s",
                       qUtf8Printable(skipped->account), qUtf8Printable(CodeVault::idText(entry.account.id)));
        unreadable += left.size();
        if (canonical)
            first = Found{std::move(entry.account), {&item}};
    }

    QList<OTPAccount> accounts;
    accounts.reserve(found.size());
    QHash<QUuid, QStringList> loaded;
    for (Found &entry : found) {
        QStringList handles;
        for (const SecretStore::Item *item : std::as_const(entry.items))
            handles.append(item->handle);
        loaded.insert(entry.account.id, std::move(handles));
        accounts.append(std::move(entry.account));
    }
    CodeVault::sortInVaultOrder(accounts);

    std::lock_guard lock(m_loaded->mutex);
    // A load that started later has read the items since: its findings stand.
    if (ticket == m_loaded->startedLoads) {
        m_loaded->handles = std::move(loaded);
        m_loaded->unreadable = unreadable;
    }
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

QStringList KeychainItems::loadedHandles(const QUuid &id) const
{
    std::lock_guard lock(m_loaded->mutex);
    return m_loaded->handles.value(id);
}

void KeychainItems::remember(const QUuid &id, const QStringList &handles) const
{
    std::lock_guard lock(m_loaded->mutex);
    if (handles.isEmpty())
        m_loaded->handles.remove(id);
    else
        m_loaded->handles.insert(id, handles);
}

QStringList KeychainItems::itemsHolding(const QUuid &id, const char *operation) const
{
    const QList<SecretStore::Item> items =
        storeCall(operation, [&] { return m_store->readItems(m_service, CodeVault::idText(id)); });
    QStringList handles;
    for (const SecretStore::Item &item : items) {
        const auto account = item.value ? OTPAccount::decodeJson(item.value->toUtf8(),
                                                                 OTPAccount::DateEncoding::secondsSinceReferenceDate)
                                        : std::nullopt;
        if (account && account->id == id)
            handles.append(item.handle);
    }
    return handles;
}

void KeychainItems::save(const OTPAccount &account) const
{
    checkAvailable("save");
    const QString json = QString::fromUtf8(account.encodeJson(OTPAccount::DateEncoding::secondsSinceReferenceDate));
    QStringList reached;
    for (const QString &handle : loadedHandles(account.id)) {
        if (storeCall("save", [&] { return m_store->changeItem(m_service, handle, json); }))
            reached.append(handle);
    }
    // Not loaded (added since, or by a load that has been overtaken), or its items have
    // gone: the items named for it that hold it, else a new one beside any of that name.
    if (reached.isEmpty()) {
        for (const QString &handle : itemsHolding(account.id, "save")) {
            if (storeCall("save", [&] { return m_store->changeItem(m_service, handle, json); }))
                reached.append(handle);
        }
    }
    if (reached.isEmpty())
        reached.append(
            storeCall("save", [&] { return m_store->addItem(m_service, CodeVault::idText(account.id), json); }));
    remember(account.id, reached);
}

void KeychainItems::remove(const QUuid &id) const
{
    checkAvailable("delete");
    // The items the account was loaded from or saved to, or those named for it that
    // hold it: never an item that holds another account.
    QStringList handles = loadedHandles(id);
    if (handles.isEmpty())
        handles = itemsHolding(id, "delete");
    for (const QString &handle : std::as_const(handles))
        storeCall("delete", [&] { m_store->removeItem(m_service, handle); });
    remember(id, {});
}
