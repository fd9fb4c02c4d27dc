/*
 * Builds the secret store the facilities ask for: one in memory for Facilities::inMemory,
 * otherwise the desktop's Secret Service store.
 */
#include "platform/SecretStore.h"

#include "platform/linux/SecretServiceStore.h"
#include "platform/memory/InMemorySecretStore.h"

std::unique_ptr<SecretStore> makeSystemSecretStore()
{
    return std::make_unique<SecretServiceStore>();
}

std::unique_ptr<SecretStore> makeSecretStore(Facilities facilities)
{
    if (facilities == Facilities::inMemory)
        return std::make_unique<InMemorySecretStore>();
    return makeSystemSecretStore();
}
