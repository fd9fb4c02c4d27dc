#include "codes/vault/KeychainItems.h"

#include "codes/model/Logging.h"
#include "codes/model/OTPImportError.h"
#include "codes/model/SameAccount.h"
#include "codes/vault/CodeVault.h"
#include "platform/Facilities.h"
#include "platform/KeychainError.h"
#include "platform/SecretStore.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <array>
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

// The names an account's items are under: the one named for its id, and those it was
// loaded from or saved to.
template <typename Refs> QStringList namesOf(const QUuid &id, const Refs &items)
{
    QStringList names{CodeVault::idText(id)};
    for (const auto &item : items) {
        if (!names.contains(item.name))
            names.append(item.name);
    }
    return names;
}

template <typename Refs> QSet<QString> handlesOf(const Refs &items)
{
    QSet<QString> handles;
    for (const auto &item : items)
        handles.insert(item.handle);
    return handles;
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

struct KeychainItems::Decoded {
    const SecretStore::Item *item;
    OTPAccount account;
    // Named for the id it holds.
    bool canonical;
    // Holds the account this process last loaded or saved under that id.
    bool known = false;
    // Asked of the store only for items whose order matters.
    std::optional<SecretStore::Times> times;
};

bool KeychainItems::standsBefore(const Decoded *a, const Decoded *b)
{
    if (a->canonical != b->canonical)
        return a->canonical;
    if (a->known != b->known)
        return a->known;
    const SecretStore::Times aTimes = a->times.value_or(SecretStore::Times{});
    const SecretStore::Times bTimes = b->times.value_or(SecretStore::Times{});
    constexpr qint64 unknownTime = std::numeric_limits<qint64>::max();
    const qint64 aCreated = aTimes.created.value_or(unknownTime);
    const qint64 bCreated = bTimes.created.value_or(unknownTime);
    if (aCreated != bCreated)
        return aCreated < bCreated;
    constexpr quint64 unknownNumber = std::numeric_limits<quint64>::max();
    const quint64 aNumber = aTimes.number.value_or(unknownNumber);
    const quint64 bNumber = bTimes.number.value_or(unknownNumber);
    if (aNumber != bNumber)
        return aNumber < bNumber;
    // Only a store that keeps neither times nor a count of its items gets here, and it
    // keeps one item per name, so only items named otherwise than their ids can meet
    // here: their handles (their names there) keep the choice the same from load to load.
    return a->item->handle < b->item->handle;
}

const KeychainItems::Decoded *KeychainItems::standing(const QList<Decoded *> &group, const QList<OTPAccount> &known,
                                                      const char *operation) const
{
    for (Decoded *entry : group) {
        entry->known = holdsAny(keyAndLabelsOf(entry->account), known);
        if (!entry->times) {
            entry->times = storeCall(operation, [&] {
                return m_store->itemTimes(m_service, entry->item->handle).value_or(SecretStore::Times{});
            });
        }
    }
    return *std::min_element(group.cbegin(), group.cend(), standsBefore);
}

KeychainItems::Findings KeychainItems::read(const QHash<QUuid, QList<OTPAccount>> &knownBefore) const
{
    // Every item with its value at once; an item that does not hold a valid account
    // costs only itself.
    const QList<SecretStore::Item> items = storeCall("load", [&] { return m_store->readAll(m_service); });
    return findingsIn(items, knownBefore, "load");
}

KeychainItems::Findings KeychainItems::findingsIn(const QList<SecretStore::Item> &items,
                                                  const QHash<QUuid, QList<OTPAccount>> &knownBefore,
                                                  const char *operation) const
{
    QList<Decoded> decoded;
    decoded.reserve(items.size());
    qsizetype unreadable = 0;
    // How many items each name has, readable or not: those of an account's names that
    // are not its items are the others a save or delete of it meets.
    QHash<QString, qsizetype> itemsNamed;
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
        ++itemsNamed[item.account];
        if (!account) {
            ++unreadable;
            continue;
        }
        const bool canonical = item.account == CodeVault::idText(account->id);
        if (canonical)
            heldNames.insert(item.account);
        decoded.append(Decoded{&item, std::move(*account), canonical, false, std::nullopt});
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
    // the order the store lists them in, which changes as items come and go, nor on what
    // another item's writer put in it. The item that stands for the id is decided by
    // standsBefore(); the items holding its key and labels are its copies, saved and
    // deleted with it, and the row shows the copy changed last. An item that holds
    // another account under the id is left out and left alone: a row must never stand
    // for, or change, an account it does not show.
    const auto text = [](const Decoded *entry) { return entry->item->value.value_or(QString()); };

    Findings findings;
    QList<OTPAccount> &accounts = findings.accounts;
    accounts.reserve(idsFound.size());
    for (const QUuid &id : std::as_const(idsFound)) {
        const QList<Decoded *> &group = byId[id];
        // Items that all hold the same text are one account whichever is taken: their
        // times are asked for only when they differ.
        const bool differ = std::any_of(group.cbegin(), group.cend(),
                                        [&](const Decoded *entry) { return text(entry) != text(group.first()); });
        const Decoded *first = differ ? standing(group, knownBefore.value(id), operation) : group.first();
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
            const qint64 aModified = a->times.value_or(SecretStore::Times{}).modified.value_or(unknown);
            const qint64 bModified = b->times.value_or(SecretStore::Times{}).modified.value_or(unknown);
            if (aModified != bModified)
                return aModified > bModified;
            if ((a == first) != (b == first))
                return a == first;
            return standsBefore(a, b);
        };
        const Decoded *shown = *std::min_element(copies.cbegin(), copies.cend(), shownBefore);
        Known known{{}, {keyAndLabelsOf(first->account)}, 0};
        for (const Decoded *copy : std::as_const(copies))
            known.items.append(ItemRef{copy->item->account, copy->item->handle});
        // The other items under the names the account's items have, as a save or delete
        // will meet them: one that meets a different number has the count read again.
        for (const QString &name : namesOf(id, known.items))
            known.others += itemsNamed.value(name);
        known.others -= known.items.size();
        findings.known.insert(id, std::move(known));
        accounts.append(shown->account);
    }
    CodeVault::sortInVaultOrder(accounts);
    findings.unreadable = unreadable;
    return findings;
}

QList<OTPAccount> KeychainItems::loadAll() const
{
    checkAvailable("load");
    quint64 ticket = 0;
    quint64 readTicket = 0;
    quint64 changesBefore = 0;
    QHash<QUuid, QList<OTPAccount>> knownBefore;
    {
        std::lock_guard lock(m_loaded->mutex);
        ticket = ++m_loaded->startedLoads;
        readTicket = ++m_loaded->startedReads;
        changesBefore = m_loaded->changes;
        ++m_loaded->runningLoads;
        for (auto it = m_loaded->known.cbegin(); it != m_loaded->known.cend(); ++it)
            knownBefore.insert(it.key(), it.value().keyAndLabels);
    }
    const auto finished = qScopeGuard([loaded = m_loaded] {
        std::lock_guard lock(loaded->mutex);
        if (--loaded->runningLoads == 0)
            loaded->changedAt.clear();
    });
    Findings findings = read(knownBefore);
    QHash<QUuid, Known> &loaded = findings.known;

    std::lock_guard lock(m_loaded->mutex);
    // A read that started later has read the items since: its count stands.
    if (readTicket == m_loaded->startedReads)
        m_loaded->unreadable = findings.unreadable;
    // A load that started later has read the items since: its findings stand.
    if (ticket == m_loaded->startedLoads) {
        // An account saved or deleted since this load read the items is as that left it:
        // a deleted item must not come back with the load.
        for (auto it = m_loaded->changedAt.cbegin(); it != m_loaded->changedAt.cend(); ++it) {
            if (it.value() <= changesBefore)
                continue;
            const auto kept = m_loaded->known.constFind(it.key());
            if (kept == m_loaded->known.cend())
                loaded.remove(it.key());
            else
                loaded.insert(it.key(), *kept);
        }
        m_loaded->known = std::move(loaded);
    }
    return std::move(findings.accounts);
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

OTPAccount KeychainItems::keyAndLabelsOf(const OTPAccount &account)
{
    // A key of this process's own, so that what is kept of a key between calls cannot
    // be checked against a guessed key by anyone who reads it elsewhere.
    static const QByteArray digestKey = [] {
        std::array<quint32, 8> words{};
        QRandomGenerator::system()->generate(words.begin(), words.end());
        return QByteArray(reinterpret_cast<const char *>(words.data()), qsizetype(sizeof words));
    }();
    OTPAccount result;
    result.id = account.id;
    result.secret = QMessageAuthenticationCode::hash(account.secret, digestKey, QCryptographicHash::Sha256);
    result.issuer = account.issuer;
    result.accountName = account.accountName;
    result.algorithm = account.algorithm;
    result.digits = account.digits;
    result.period = account.period;
    return result;
}

bool KeychainItems::holdsAny(const OTPAccount &keyAndLabels, const QList<OTPAccount> &wanted)
{
    return std::any_of(wanted.cbegin(), wanted.cend(),
                       [&](const OTPAccount &one) { return hasSameKeyAndLabels(keyAndLabels, one); });
}

std::optional<KeychainItems::Known> KeychainItems::knownAccount(const QUuid &id) const
{
    std::lock_guard lock(m_loaded->mutex);
    const auto found = m_loaded->known.constFind(id);
    if (found == m_loaded->known.cend())
        return std::nullopt;
    return *found;
}

void KeychainItems::remember(const QUuid &id, const std::optional<Known> &known) const
{
    std::lock_guard lock(m_loaded->mutex);
    ++m_loaded->changes;
    if (m_loaded->runningLoads > 0)
        m_loaded->changedAt.insert(id, m_loaded->changes);
    if (known)
        m_loaded->known.insert(id, *known);
    else
        m_loaded->known.remove(id);
}

KeychainItems::Reached KeychainItems::itemsHolding(const QUuid &id, const QStringList &names,
                                                   const QList<OTPAccount> &keyAndLabels, const char *operation) const
{
    Reached reached;
    for (const QString &name : names) {
        const QList<SecretStore::Item> items =
            storeCall(operation, [&] { return m_store->readItems(m_service, name); });
        for (const SecretStore::Item &item : items) {
            std::optional<OTPAccount> account =
                item.value
                    ? OTPAccount::decodeJson(item.value->toUtf8(), OTPAccount::DateEncoding::secondsSinceReferenceDate)
                    : std::nullopt;
            if (account && account->id == id && holdsAny(keyAndLabelsOf(*account), keyAndLabels))
                reached.holding.append(ItemRef{name, item.handle});
            else
                ++reached.others;
            if (account)
                account->wipeSecret();
        }
    }
    return reached;
}

std::optional<quint64> KeychainItems::startCount(QHash<QUuid, QList<OTPAccount>> &knownBefore) const
{
    std::lock_guard lock(m_loaded->mutex);
    for (auto it = m_loaded->known.cbegin(); it != m_loaded->known.cend(); ++it)
        knownBefore.insert(it.key(), it.value().keyAndLabels);
    // Nothing counted yet, nothing to follow: the first load counts.
    if (m_loaded->startedLoads == 0)
        return std::nullopt;
    return ++m_loaded->startedReads;
}

void KeychainItems::keepCount(std::optional<quint64> ticket, qsizetype unreadable) const
{
    std::lock_guard lock(m_loaded->mutex);
    if (ticket && *ticket == m_loaded->startedReads)
        m_loaded->unreadable = unreadable;
}

void KeychainItems::recount() const
{
    QHash<QUuid, QList<OTPAccount>> knownBefore;
    const std::optional<quint64> ticket = startCount(knownBefore);
    if (!ticket)
        return;
    try {
        // Read as a load reads, but only the count is kept: what the list shows, and so
        // what a save or delete reaches, changes only with a load the list takes in.
        Findings findings = read(knownBefore);
        for (OTPAccount &account : findings.accounts)
            account.wipeSecret();
        keepCount(ticket, findings.unreadable);
    } catch (const KeychainError &error) {
        // The change itself is done; the count waits for the next load.
        qCWarning(lcCodeVault, "Could not count the unreadable code items after a change: status %d",
                  int(error.status()));
    }
}

void KeychainItems::save(const OTPAccount &account) const
{
    checkAvailable("save");
    const QString json = QString::fromUtf8(account.encodeJson(OTPAccount::DateEncoding::secondsSinceReferenceDate));
    // The items that hold the account as it was last loaded or saved, or as a save since
    // tried to write it, wherever the keyring has put them since (a restored or
    // synchronised item has a new handle, and a freed handle may now be another item's):
    // never a twin, which holds another key or other labels under the id.
    // An item that already holds what is saved is the account too: a save that failed
    // midway leaves some items changed and others not.
    const std::optional<Known> before = knownAccount(account.id);
    const OTPAccount written = keyAndLabelsOf(account);
    Known trying = before.value_or(Known{});
    if (!holdsAny(written, trying.keyAndLabels))
        trying.keyAndLabels.append(written);
    // Remembered before the keyring is asked: a save whose answer is lost (or that fails
    // at its second copy) may have written the account all the same, and a later save or
    // delete must still find it there.
    remember(account.id, trying);
    const Reached found = itemsHolding(account.id, namesOf(account.id, trying.items), trying.keyAndLabels, "save");
    QList<ItemRef> reached;
    for (const ItemRef &item : found.holding) {
        if (storeCall("save", [&] { return m_store->changeItem(m_service, item.name, item.handle, json); }))
            reached.append(item);
    }
    if (reached.isEmpty()) {
        const QString name = CodeVault::idText(account.id);
        reached.append(ItemRef{name, storeCall("save", [&] { return m_store->addItem(m_service, name, json); })});
    }
    remember(account.id, Known{reached, {written}, found.others});
    // Other items under the account's names came or went since the last load or change,
    // or the account's own items did beside them: the next load may leave out other
    // items than the last one did.
    const qsizetype othersBefore = before ? before->others : 0;
    if (found.others != othersBefore ||
        (found.others > 0 && (!before || handlesOf(before->items) != handlesOf(reached))))
        recount();
}

QList<KeychainItems::ItemRef> KeychainItems::holdingIn(const QList<SecretStore::Item> &items, const QUuid &id,
                                                       const QList<OTPAccount> &keyAndLabels)
{
    QList<ItemRef> holding;
    for (const SecretStore::Item &item : items) {
        if (item.account.isEmpty() || !item.value)
            continue;
        std::optional<OTPAccount> account =
            OTPAccount::decodeJson(item.value->toUtf8(), OTPAccount::DateEncoding::secondsSinceReferenceDate);
        if (!account)
            continue;
        if (account->id == id && holdsAny(keyAndLabelsOf(*account), keyAndLabels))
            holding.append(ItemRef{item.account, item.handle});
        account->wipeSecret();
    }
    return holding;
}

void KeychainItems::remove(const QUuid &id) const
{
    checkAvailable("delete");
    const std::optional<Known> before = knownAccount(id);
    QHash<QUuid, QList<OTPAccount>> knownBefore;
    const std::optional<quint64> ticket = startCount(knownBefore);
    // Every item: a copy of the account under another name (one another program made
    // since the load, or one the app never met) would bring it back with the next launch
    // as surely as its own item.
    QList<SecretStore::Item> items = storeCall("delete", [&] { return m_store->readAll(m_service); });
    QList<OTPAccount> keyAndLabels = before ? before->keyAndLabels : QList<OTPAccount>{};
    if (!before) {
        // Not met by this process: the account the next load would show under the id.
        Findings shown = findingsIn(items, knownBefore, "delete");
        keyAndLabels = shown.known.value(id).keyAndLabels;
        for (OTPAccount &account : shown.accounts)
            account.wipeSecret();
    }
    const QList<ItemRef> holding = holdingIn(items, id, keyAndLabels);
    QStringList names{CodeVault::idText(id)};
    for (const ItemRef &item : holding) {
        storeCall("delete", [&] { return m_store->removeItem(m_service, item.name, item.handle); });
        if (!names.contains(item.name))
            names.append(item.name);
    }
    // Read again where the account was (one item may have changed between the read and
    // its removal, and been left): with the rest as read, that is what the next load
    // finds. It must list nothing under the id, or the account comes back with it; an
    // item holding another account that stands for the id now is that too, and is not
    // ours to remove.
    if (!holding.isEmpty()) {
        items.removeIf([&](const SecretStore::Item &item) { return names.contains(item.account); });
        for (const QString &name : std::as_const(names))
            items.append(storeCall("delete", [&] { return m_store->readItems(m_service, name); }));
    }
    Findings left = findingsIn(items, knownBefore, "delete");
    for (OTPAccount &account : left.accounts)
        account.wipeSecret();
    keepCount(ticket, left.unreadable);
    if (left.known.contains(id)) {
        Known kept{holdingIn(items, id, keyAndLabels), keyAndLabels, 0};
        const QStringList keptNames = namesOf(id, kept.items);
        for (const SecretStore::Item &item : std::as_const(items)) {
            if (keptNames.contains(item.account))
                ++kept.others;
        }
        kept.others -= kept.items.size();
        remember(id, kept);
        throw KeychainError(QStringLiteral("delete"), statusStillStored,
                            QStringLiteral("an item of the account is still stored"));
    }
    remember(id, std::nullopt);
}
