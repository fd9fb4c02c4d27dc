#include "usage/UsageAccountStore.h"

#include "platform/Preferences.h"
#include "usage/Logging.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>

UsageAccountStore::UsageAccountStore(Preferences &preferences)
    : m_preferences(preferences)
    , m_accounts(load(preferences))
{}

QList<UsageAccount> UsageAccountStore::load(const Preferences &preferences)
{
    const std::optional<QByteArray> data = preferences.dataValue(accountsKey);
    if (!data)
        return {};
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(*data, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        qCWarning(lcUsage, "The stored usage accounts aren't a list; starting with none.");
        return {};
    }
    QList<UsageAccount> accounts;
    QSet<QString> seen;
    const QJsonArray array = document.array();
    for (qsizetype index = 0; index < array.size(); ++index) {
        // One damaged entry costs only itself, not every account the user connected.
        const std::optional<UsageAccount> account = UsageAccount::fromJson(array.at(index));
        if (!account) {
            qCWarning(lcUsage, "Skipped stored usage account %lld: it couldn't be read.", qlonglong(index));
            continue;
        }
        if (seen.contains(account->id()))
            continue;
        seen.insert(account->id());
        accounts.append(*account);
    }
    return accounts;
}

void UsageAccountStore::save()
{
    QJsonArray array;
    for (const UsageAccount &account : std::as_const(m_accounts))
        array.append(account.toJson());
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
    if (this->account(account.id()))
        return;
    m_accounts.append(account);
    save();
}

void UsageAccountStore::disconnect(const QString &id)
{
    m_accounts.removeIf([&id](const UsageAccount &account) { return account.id() == id; });
    save();
}

void UsageAccountStore::rename(const QString &id, const QString &label)
{
    const QString trimmed = label.trimmed();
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
    if (!current || !email || current->email == email)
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
    if (!current || current->email == email)
        return false;
    for (UsageAccount &account : m_accounts) {
        if (account.id() == id)
            account.email = email;
    }
    save();
    return true;
}
