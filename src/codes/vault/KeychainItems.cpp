#include "codes/vault/KeychainItems.h"

#include "codes/model/Logging.h"
#include "codes/model/OTPImportError.h"
#include "codes/model/SameAccount.h"
#include "codes/vault/CodeVault.h"
#include "platform/Facilities.h"
#include "platform/KeychainError.h"
#include "platform/SecretStore.h"

#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <limits>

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
    quint64 changesBefore = 0;
    {
        std::lock_guard lock(m_loaded->mutex);
        ticket = ++m_loaded->startedLoads;
        changesBefore = m_loaded->changes;
        ++m_loaded->runningLoads;
    }
    const auto finished = qScopeGuard([loaded = m_loaded] {
        std::lock_guard lock(loaded->mutex);
        if (--loaded->runningLoads == 0)
            loaded->changedAt.clear();
    });
    // Every item with its value at once; an item that does not hold a valid account
    // costs only itself.
    const QList<SecretStore::Item> items = storeCall("load", [&] { return m_store->readAll(m_service); });

    struct Decoded {
        const SecretStore::Item *item;
        OTPAccount account;
        bool canonical;
        SecretStore::Times times;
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
        const bool canonical = item.account == CodeVault::idText(account->id);
        if (canonical)
            heldNames.insert(item.account);
        decoded.append(Decoded{&item, std::move(*account), canonical, {}});
    }

    QList<QUuid> idsFound;
    QHash<QUuid, QList<Decoded *>> byId;
    for (Decoded &entry : decoded) {
        if (!entry.canonical && heldNames.contains(entry.item->account)) {
            qCCritical(lcCodeVault, "Skipping code item %s: it holds another account than the one it is named for",
                       qUtf8Printable(entry.item->account));
            ++unreadable;
            continue;
        }
        QList<Decoded *> &group = byId[entry.account.id];
        if (group.isEmpty())
            idsFound.append(entry.account.id);
        group.append(&entry);
    }

    // Each id is one account, shown once, and which items make it up must not depend on
    // the order the store lists them in: that order changes as items come and go. The
    // item that stands for the id is the one named for it that was made first; the
    // items holding its key and labels are its copies, saved and deleted with it, and
    // the row shows the copy changed last. An item that holds another account under the
    // id is left out and left alone: a row must never stand for, or change, an account
    // it does not show. Ties fall to what the items hold, then to their handles.
    const auto text = [](const Decoded *entry) { return entry->item->value.value_or(QString()); };
    const auto standsBefore = [&text](const Decoded *a, const Decoded *b) {
        if (a->canonical != b->canonical)
            return a->canonical;
        constexpr qint64 unknown = std::numeric_limits<qint64>::max();
        const qint64 aCreated = a->times.created.value_or(unknown);
        const qint64 bCreated = b->times.created.value_or(unknown);
        if (aCreated != bCreated)
            return aCreated < bCreated;
        if (text(a) != text(b))
            return text(a) < text(b);
        return a->item->handle < b->item->handle;
    };

    QList<OTPAccount> accounts;
    accounts.reserve(idsFound.size());
    QHash<QUuid, QList<ItemRef>> loaded;
    for (const QUuid &id : std::as_const(idsFound)) {
        const QList<Decoded *> &group = byId[id];
        // Items that all hold the same text are one account whichever is taken: their
        // times are asked for only when they differ.
        const bool differ = std::any_of(group.cbegin(), group.cend(),
                                        [&](const Decoded *entry) { return text(entry) != text(group.first()); });
        if (differ) {
            for (Decoded *entry : group)
                entry->times = storeCall("load", [&] {
                    return m_store->itemTimes(m_service, entry->item->handle).value_or(SecretStore::Times{});
                });
        }
        const Decoded *first = *std::min_element(group.cbegin(), group.cend(), standsBefore);
        QList<const Decoded *> copies;
        for (const Decoded *entry : group) {
            if (hasSameKeyAndLabels(entry->account, first->account)) {
                copies.append(entry);
                continue;
            }
            qCCritical(lcCodeVault, "Skipping code item %s: it holds another account under the id of %s",
                       qUtf8Printable(entry->item->account), qUtf8Printable(CodeVault::idText(id)));
            ++unreadable;
        }
        const auto shownBefore = [&](const Decoded *a, const Decoded *b) {
            constexpr qint64 unknown = std::numeric_limits<qint64>::min();
            const qint64 aModified = a->times.modified.value_or(unknown);
            const qint64 bModified = b->times.modified.value_or(unknown);
            if (aModified != bModified)
                return aModified > bModified;
            if ((a == first) != (b == first))
                return a == first;
            return standsBefore(a, b);
        };
        const Decoded *shown = *std::min_element(copies.cbegin(), copies.cend(), shownBefore);
        QList<ItemRef> refs;
        for (const Decoded *copy : std::as_const(copies))
            refs.append(ItemRef{copy->item->account, copy->item->handle});
        loaded.insert(id, std::move(refs));
        accounts.append(shown->account);
    }
    CodeVault::sortInVaultOrder(accounts);

    std::lock_guard lock(m_loaded->mutex);
    // A load that started later has read the items since: its findings stand.
    if (ticket == m_loaded->startedLoads) {
        // An account saved or deleted since this load read the items is as that left it:
        // a deleted item must not come back with the load.
        for (auto it = m_loaded->changedAt.cbegin(); it != m_loaded->changedAt.cend(); ++it) {
            if (it.value() <= changesBefore)
                continue;
            const auto kept = m_loaded->handles.constFind(it.key());
            if (kept == m_loaded->handles.cend())
                loaded.remove(it.key());
            else
                loaded.insert(it.key(), *kept);
        }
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

QList<KeychainItems::ItemRef> KeychainItems::loadedHandles(const QUuid &id) const
{
    std::lock_guard lock(m_loaded->mutex);
    return m_loaded->handles.value(id);
}

void KeychainItems::remember(const QUuid &id, const QList<ItemRef> &handles) const
{
    std::lock_guard lock(m_loaded->mutex);
    ++m_loaded->changes;
    if (m_loaded->runningLoads > 0)
        m_loaded->changedAt.insert(id, m_loaded->changes);
    if (handles.isEmpty())
        m_loaded->handles.remove(id);
    else
        m_loaded->handles.insert(id, handles);
}

QList<KeychainItems::ItemRef> KeychainItems::itemsHolding(const QUuid &id, const char *operation) const
{
    const QString name = CodeVault::idText(id);
    const QList<SecretStore::Item> items = storeCall(operation, [&] { return m_store->readItems(m_service, name); });
    QList<ItemRef> handles;
    for (const SecretStore::Item &item : items) {
        const auto account = item.value ? OTPAccount::decodeJson(item.value->toUtf8(),
                                                                 OTPAccount::DateEncoding::secondsSinceReferenceDate)
                                        : std::nullopt;
        if (account && account->id == id)
            handles.append(ItemRef{name, item.handle});
    }
    return handles;
}

void KeychainItems::save(const OTPAccount &account) const
{
    checkAvailable("save");
    const QString json = QString::fromUtf8(account.encodeJson(OTPAccount::DateEncoding::secondsSinceReferenceDate));
    const auto change = [&](const ItemRef &item) {
        return storeCall("save", [&] { return m_store->changeItem(m_service, item.name, item.handle, json); });
    };
    QList<ItemRef> reached;
    for (const ItemRef &item : loadedHandles(account.id)) {
        if (change(item))
            reached.append(item);
    }
    // Not loaded (added since, or by a load that has been overtaken), or its items have
    // gone or are no longer its own: the items named for it that hold it, else a new
    // one beside any of that name.
    if (reached.isEmpty()) {
        for (const ItemRef &item : itemsHolding(account.id, "save")) {
            if (change(item))
                reached.append(item);
        }
    }
    if (reached.isEmpty()) {
        const QString name = CodeVault::idText(account.id);
        reached.append(ItemRef{name, storeCall("save", [&] { return m_store->addItem(m_service, name, json); })});
    }
    remember(account.id, reached);
}

void KeychainItems::remove(const QUuid &id) const
{
    checkAvailable("delete");
    // The items the account was loaded from or saved to, or those named for it that
    // hold it: never an item that holds another account, nor one that a freed handle
    // has been given to since.
    QList<ItemRef> handles = loadedHandles(id);
    if (handles.isEmpty())
        handles = itemsHolding(id, "delete");
    for (const ItemRef &item : std::as_const(handles))
        storeCall("delete", [&] { m_store->removeItem(m_service, item.name, item.handle); });
    remember(id, {});
}
