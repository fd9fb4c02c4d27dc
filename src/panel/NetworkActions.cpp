#include "panel/NetworkActions.h"

#include "panel/Logging.h"
#include "switches/DNSProvider.h"

void NetworkActions::refresh(NetworkState *network) const
{
    if (!network)
        return;
    // The task runs on by itself; the state clears its busy flag on every path.
    network->refresh();
}

void NetworkActions::setProvider(NetworkState *network, const QString &provider) const
{
    if (!network)
        return;
    const std::optional<DNSProvider> chosen = DNSProviders::fromRawValue(provider);
    if (!chosen) {
        qCWarning(lcNetworkActions) << "ignored a DNS choice that names no provider:" << provider;
        return;
    }
    network->setProvider(*chosen);
}
