#pragma once

#include <QLatin1String>
#include <QString>

#include <optional>

class SecretStore;

// Short secrets of the application (the hosting platforms' API tokens) as generic
// passwords under the application's own service name, one item per account string,
// in the secret store it is given. Failures throw KeychainError. Called on the main thread.
class KeychainStore
{
public:
    static constexpr QLatin1String service{"com.quorvanel.varnelo"};

    // `store` must outlive this object.
    explicit KeychainStore(SecretStore &store);

    // The value saved for `account`, or nullopt when there is none (or it is not
    // UTF-8 text).
    [[nodiscard]] std::optional<QString> read(const QString &account) const;
    // Replaces the value of an existing item in place, or adds the item.
    void save(const QString &value, const QString &account);
    // Removes the item. A missing item is not an error, but any other failure
    // throws: a token that is still stored is never reported as removed.
    void remove(const QString &account);

private:
    SecretStore &m_store;
};
