#include "platform/SecretStore.h"

QList<SecretStore::Item> SecretStore::readAll(const QString &service)
{
    QList<Item> items;
    const QStringList names = accounts(service);
    for (const QString &name : names) {
        std::optional<QString> value = read(service, name);
        // "Nothing" is both an item that went away since the list (left out) and one
        // whose value is not text (listed without a value).
        if (!value && !accounts(service).contains(name))
            continue;
        items.append(Item{name, std::move(value), name});
    }
    return items;
}

QList<SecretStore::Item> SecretStore::readItems(const QString &service, const QString &account)
{
    if (!accounts(service).contains(account))
        return {};
    std::optional<QString> value = read(service, account);
    if (!value && !accounts(service).contains(account))
        return {};
    return {Item{account, std::move(value), account}};
}

bool SecretStore::changeItem(const QString &service, const QString &account, const QString &handle,
                             const QString &value)
{
    // One item per account: its handle is its account, and nothing else can be behind it.
    if (handle != account || !accounts(service).contains(account))
        return false;
    save(service, account, value);
    return true;
}

bool SecretStore::removeItem(const QString &service, const QString &account, const QString &handle)
{
    if (handle != account || !accounts(service).contains(account))
        return false;
    remove(service, account);
    return true;
}

std::optional<SecretStore::Times> SecretStore::itemTimes(const QString &service, const QString &handle)
{
    Q_UNUSED(service)
    Q_UNUSED(handle)
    return std::nullopt;
}

QString SecretStore::addItem(const QString &service, const QString &account, const QString &value)
{
    save(service, account, value);
    return account;
}
