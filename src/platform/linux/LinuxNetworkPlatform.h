#pragma once

#include "platform/NetworkPlatform.h"

// Linux: the default route from `ip route`, the address from QNetworkInterface,
// and the connection's DNS servers through NetworkManager's nmcli, changed under
// pkexec. Without NetworkManager the service and DNS steps fail with the process
// runner's error, which the Network card shows.
class LinuxNetworkPlatform : public NetworkPlatform
{
public:
    QCoro::Task<QString> defaultInterface(CancellationToken cancellation = {}) override;
    QCoro::Task<QString> localAddress(QString interfaceName, CancellationToken cancellation = {}) override;
    QCoro::Task<QString> networkService(QString interfaceName, CancellationToken cancellation = {}) override;
    QCoro::Task<QStringList> dnsServers(QString service, CancellationToken cancellation = {}) override;
    QCoro::Task<> setDnsServers(QString service, QStringList servers) override;
    [[nodiscard]] bool canSwitchDns() const override;
};
