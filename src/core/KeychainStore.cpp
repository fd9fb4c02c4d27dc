#include "core/KeychainStore.h"

#include "platform/memory/InMemorySecretStore.h"
#include "platform/TestEnvironment.h"

namespace {

std::unique_ptr<SecretStore> &backendSlot()
{
    static std::unique_ptr<SecretStore> backend;
    return backend;
}

// Chosen on first use. Only the test harness's own main() marks a test run, so a
// user's launch always reaches the real keyring.
SecretStore &backend()
{
    auto &slot = backendSlot();
    if (!slot) {
        if (TestEnvironment::isRunningTests())
            slot = std::make_unique<InMemorySecretStore>();
        else
            slot = makeSystemSecretStore();
    }
    return *slot;
}

} // namespace

std::optional<QString> KeychainStore::read(const QString &account)
{
    return backend().read(service, account);
}

void KeychainStore::save(const QString &value, const QString &account)
{
    backend().save(service, account, value);
}

void KeychainStore::remove(const QString &account)
{
    backend().remove(service, account);
}

void KeychainStore::useBackendForTesting(std::unique_ptr<SecretStore> backend)
{
    backendSlot() = std::move(backend);
}
