/*
 * Keeps the connected accounts in a preference as a compact JSON array, holding both the parsed
 * accounts and the entries as stored, so unreadable entries and unknown fields survive rewrites.
 * read parses the array into accounts plus a parallel stored list. Each change edits m_accounts
 * and then calls save, which rebuilds the stored list: it replaces this version's own fields on
 * known entries, drops entries of disconnected accounts, keeps unreadable ones where they stood,
 * and appends new accounts at the end.
 */
#include "usage/UsageAccountStore.h"

#include "platform/Preferences.h"
#include "usage/Logging.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSet>
#include <QStringList>

UsageAccountStore::UsageAccountStore(Preferences &preferences)
    : m_preferences(preferences)
{
    Read found = read(preferences);
    m_accounts = std::move(found.accounts);
    m_stored = std::move(found.stored);
    // Written back at once, so the preferences no longer hold what was dropped.
    if (found.dropped)
        save();
}

QList<UsageAccount> UsageAccountStore::load(const Preferences &preferences)
{
    return read(preferences).accounts;
}

UsageAccountStore::Read UsageAccountStore::read(const Preferences &preferences)
{
    const std::optional<QByteArray> data = preferences.dataValue(accountsKey);
    // With no stored value there is nothing to read and nothing to write back.
    if (!data)
        return {};
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(*data, &error);
    // An unreadable whole list leaves the stored entries empty too, so the next save writes only
    // the current accounts.
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        qCWarning(lcUsage, "The stored usage accounts aren't a list; starting with none.");
        return {};
    }
    Read found;
    QSet<QString> seen;
    const QJsonArray array = document.array();
    for (qsizetype index = 0; index < array.size(); ++index) {
        // One damaged entry costs only itself, not every account the user connected.
        std::optional<UsageAccount> account = UsageAccount::fromJson(array.at(index));
        if (!account) {
            qCWarning(lcUsage, "Skipped stored usage account %lld: it couldn't be read; it is kept as stored.",
                      qlonglong(index));
            // Kept with no id, so save writes it back unchanged in its place.
            found.stored.append({array.at(index), std::nullopt});
            continue;
        }
        // A later duplicate is left out of the stored entries as well, so the next save removes
        // it.
        if (seen.contains(account->id()))
            continue;
        seen.insert(account->id());
        // Copied so that removing the address changes what is written back.
        QJsonValue entry = array.at(index);
        // No address is that long: an earlier version kept a broken reply of the tool. The
        // address is only the tool's last answer, which the next one gives again.
        if (account->email && !UsageIdentityBounds::fitsEmail(*account->email)) {
            qCWarning(lcUsage, "Dropped the stored e-mail address of usage account %lld: it is longer than %lld bytes.",
                      qlonglong(index), qlonglong(UsageIdentityBounds::emailBytes));
            account->email.reset();
            QJsonObject object = entry.toObject();
            object.remove(QStringLiteral("email"));
            entry = object;
            found.dropped = true;
        }
        found.accounts.append(*account);
        found.stored.append({entry, account->id()});
    }
    return found;
}

void UsageAccountStore::save()
{
    // The fields this version writes; any other field of a stored entry stays as it was.
    static const QStringList ownFields{QStringLiteral("provider"), QStringLiteral("label"), QStringLiteral("homePath"),
                                       QStringLiteral("email")};
    // Example: stored A, an unreadable entry, B; accounts B and C after disconnecting A; the
    // written list is the unreadable entry, B, C. Stored order wins, and new accounts go last.
    QList<StoredEntry> stored;
    QSet<QString> written;
    for (const StoredEntry &entry : std::as_const(m_stored)) {
        if (!entry.accountID) {
            stored.append(entry);
            continue;
        }
        const std::optional<UsageAccount> current = account(*entry.accountID);
        // Disconnected: the entry goes, unknown fields and all.
        if (!current)
            continue;
        QJsonObject object = entry.stored.toObject();
        // Own fields are removed first so a field toJson no longer writes, such as a cleared
        // address, disappears instead of lingering.
        for (const QString &field : ownFields)
            object.remove(field);
        const QJsonObject own = current->toJson();
        for (auto it = own.begin(); it != own.end(); ++it)
            object.insert(it.key(), it.value());
        stored.append({object, entry.accountID});
        written.insert(*entry.accountID);
    }
    for (const UsageAccount &account : std::as_const(m_accounts)) {
        if (!written.contains(account.id()))
            stored.append({account.toJson(), account.id()});
    }
    // The next save starts from this written list.
    m_stored = stored;

    QJsonArray array;
    for (const StoredEntry &entry : std::as_const(m_stored))
        array.append(entry.stored);
    m_preferences.setData(accountsKey, QJsonDocument(array).toJson(QJsonDocument::Compact));
}

std::optional<UsageAccount> UsageAccountStore::account(const QString &id) const
{
    for (const UsageAccount &account : m_accounts) {
        if (account.id() == id)
            return account;
    }
    return std::nullopt;
}

void UsageAccountStore::connect(const UsageAccount &account)
{
    // A duplicate id returns without saving.
    if (this->account(account.id()))
        return;
    m_accounts.append(account);
    save();
}

void UsageAccountStore::disconnect(const QString &id)
{
    // An unknown id still saves, writing the list unchanged.
    m_accounts.removeIf([&id](const UsageAccount &account) { return account.id() == id; });
    save();
}

void UsageAccountStore::rename(const QString &id, const QString &label)
{
    const QString trimmed = label.trimmed();
    // An empty label returns without saving; an unknown id still saves.
    if (trimmed.isEmpty())
        return;
    for (UsageAccount &account : m_accounts) {
        if (account.id() == id)
            account.label = trimmed;
    }
    save();
}

bool UsageAccountStore::updateEmail(const QString &id, const std::optional<QString> &email)
{
    const std::optional<UsageAccount> current = account(id);
    // None is refused here, so this never clears a known address; the same address returns false
    // without saving.
    if (!current || !email || !UsageIdentityBounds::fitsEmail(*email) || current->email == email)
        return false;
    for (UsageAccount &account : m_accounts) {
        if (account.id() == id)
            account.email = email;
    }
    save();
    return true;
}

bool UsageAccountStore::replaceEmail(const QString &id, const std::optional<QString> &email)
{
    const std::optional<UsageAccount> current = account(id);
    // Unlike updateEmail, none is accepted and clears the address.
    if (!current || (email && !UsageIdentityBounds::fitsEmail(*email)) || current->email == email)
        return false;
    for (UsageAccount &account : m_accounts) {
        if (account.id() == id)
            account.email = email;
    }
    save();
    return true;
}
