#include "platform/SecretStore.h"

#include "platform/linux/LibsecretSecretStore.h"
#include "platform/memory/InMemorySecretStore.h"

std::unique_ptr<SecretStore> makeSystemSecretStore()
{
    return std::make_unique<LibsecretSecretStore>();
}

std::unique_ptr<SecretStore> makeSecretStore(Facilities facilities)
{
    if (facilities == Facilities::inMemory)
        return std::make_unique<InMemorySecretStore>();
    return makeSystemSecretStore();
}
