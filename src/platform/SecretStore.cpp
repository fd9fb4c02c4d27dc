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
        items.append(Item{name, std::move(value)});
    }
    return items;
}
