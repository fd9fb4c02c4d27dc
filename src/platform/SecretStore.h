#pragma once

#include "platform/Facilities.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// Generic-password items of the platform's secret store, each identified by a
// service name and an account string and holding a UTF-8 text value. Every call is
// synchronous; every failure other than "no such item" throws KeychainError.
class SecretStore
{
public:
    // One item as readAll() hands it out.
    struct Item {
        // Empty for an item without an account, which comes without a value.
        QString account;
        // None when the value is not valid UTF-8.
        std::optional<QString> value;
        // Where this one item is, for changeItem() and removeItem(): several items may
        // share an account, and only the one read is to be reached. The account itself
        // in a store that keeps one item per account.
        QString handle;
    };

    // When an item was made and last changed, in seconds since 1970; none where the
    // store does not keep it.
    struct Times {
        std::optional<qint64> created;
        std::optional<qint64> modified;
        // The number the store gave the item when it made it, where it counts its items up
        // as it makes them: of two items the one made first has the lower number, also
        // within one second. None where the store keeps no such count.
        std::optional<quint64> number;
    };

    virtual ~SecretStore() = default;

    // The item's value, or nullopt when there is no item or its value is not valid UTF-8.
    [[nodiscard]] virtual std::optional<QString> read(const QString &service, const QString &account) = 0;
    // Changes the value of every item of that account in place, or adds the item.
    virtual void save(const QString &service, const QString &account, const QString &value) = 0;
    // Removes every item of that account; a missing item is not an error.
    virtual void remove(const QString &service, const QString &account) = 0;
    // The accounts that have an item under `service`, each once.
    [[nodiscard]] virtual QStringList accounts(const QString &service) = 0;
    // Every item under `service` with its value, each of them (two items may have one
    // account), in as few calls to the store as it allows. This one asks accounts() and
    // then read() for each, as a store that keeps one item per account can; a store that
    // can hand out many values at once does better.
    [[nodiscard]] virtual QList<Item> readAll(const QString &service);
    // Every item under `service` with this account, with its value.
    [[nodiscard]] virtual QList<Item> readItems(const QString &service, const QString &account);
    // Changes the value of the one item `handle` (from readAll(), readItems() or
    // addItem()) that was read as `account`; false when that item is gone. A store may
    // hand a freed handle to a later item, another program's too: the item found there
    // is changed only while it still carries `service` and `account`, else it is left
    // alone and the answer is false.
    virtual bool changeItem(const QString &service, const QString &account, const QString &handle,
                            const QString &value);
    // Removes the one item `handle` read as `account`, checked as changeItem() checks it;
    // one that is gone or no longer carries them is left alone and is not an error. True
    // when it removed the item.
    virtual bool removeItem(const QString &service, const QString &account, const QString &handle);
    // The times of the item `handle` of `service`; none when it is gone or the store does
    // not keep them. Asked only of the few items that need them, one at a time.
    [[nodiscard]] virtual std::optional<Times> itemTimes(const QString &service, const QString &handle);
    // Adds an item beside any others of that account, replacing none, and returns its
    // handle. A store that keeps one item per account can only replace it.
    virtual QString addItem(const QString &service, const QString &account, const QString &value);
};

// The desktop's own secret store (the Secret Service here). It never prompts: a
// locked or missing keyring is reported as an error.
[[nodiscard]] std::unique_ptr<SecretStore> makeSystemSecretStore();
// The desktop's own store, or one in memory.
[[nodiscard]] std::unique_ptr<SecretStore> makeSecretStore(Facilities facilities);
