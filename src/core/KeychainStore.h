#pragma once

#include <QLatin1String>
#include <QString>

#include <memory>
#include <optional>

class SecretStore;

// Short secrets of the application (the hosting platforms' API tokens) as generic
// passwords under the application's own service name, one item per account string.
// Failures throw KeychainError. Called on the main thread.
class KeychainStore
{
public:
    static constexpr QLatin1String service{"com.quorvanel.varnelo"};

    // The value saved for `account`, or nullopt when there is none (or it is not
    // UTF-8 text).
    [[nodiscard]] static std::optional<QString> read(const QString &account);
    // Replaces the value of an existing item in place, or adds the item.
    static void save(const QString &value, const QString &account);
    // Removes the item. A missing item is not an error, but any other failure
    // throws: a token that is still stored is never reported as removed.
    static void remove(const QString &account);

    // Puts `backend` in place of the process's store (the platform's secret store,
    // or memory under the test harness), so tests can reach a private Secret Service.
    // Null goes back to that choice.
    static void useBackendForTesting(std::unique_ptr<SecretStore> backend);
};
