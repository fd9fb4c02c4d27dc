#include "platform/SecretStore.h"

#include "platform/linux/LibsecretSecretStore.h"

std::unique_ptr<SecretStore> makeSystemSecretStore()
{
    return std::make_unique<LibsecretSecretStore>();
}
