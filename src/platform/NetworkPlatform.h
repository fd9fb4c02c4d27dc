#pragma once

#include "platform/Cancellation.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>

// What the Network card needs of the machine: the interface of the default route
// and its IPv4 address, the network service (connection) behind that interface,
// its configured DNS servers, and changing them with administrator rights.
// Failures are NetworkError, or the process runner's own errors when a tool could
// not run at all. A read given a cancellation stops with CancelledError once it is
// cancelled, ending the tool it runs. Used on the main thread.
class NetworkPlatform
{
public:
    virtual ~NetworkPlatform() = default;

    // The name of the default route's interface ("en0", "eth0").
    virtual QCoro::Task<QString> defaultInterface(CancellationToken cancellation = {}) = 0;
    // The interface's IPv4 address in dotted form.
    virtual QCoro::Task<QString> localAddress(QString interfaceName, CancellationToken cancellation = {}) = 0;
    // The network service (macOS) or connection (NetworkManager) using the interface.
    virtual QCoro::Task<QString> networkService(QString interfaceName, CancellationToken cancellation = {}) = 0;
    // The DNS servers set on the service; empty when the network's own servers apply.
    virtual QCoro::Task<QStringList> dnsServers(QString service, CancellationToken cancellation = {}) = 0;
    // Sets the service's DNS servers in this order; an empty list removes them so
    // the network's own apply. Asks for administrator rights; throws
    // DNSChangeCancelled when the user dismisses that prompt.
    virtual QCoro::Task<> setDnsServers(QString service, QStringList servers) = 0;
    // Whether the machine has the means to read and change DNS servers at all (on Linux,
    // NetworkManager's nmcli); known without a network, so an offline card can say it.
    [[nodiscard]] virtual bool canSwitchDns() const { return true; }
};

// The implementation for the platform this was built for.
[[nodiscard]] std::shared_ptr<NetworkPlatform> makeNetworkPlatform();
