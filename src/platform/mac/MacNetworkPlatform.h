#pragma once

#include "platform/NetworkPlatform.h"

// macOS: route, ipconfig and networksetup, with DNS changes run through osascript
// under the system's administrator prompt.
class MacNetworkPlatform : public NetworkPlatform
{
public:
    QCoro::Task<QString> defaultInterface(CancellationToken cancellation = {}) override;
    QCoro::Task<QString> localAddress(QString interfaceName, CancellationToken cancellation = {}) override;
    QCoro::Task<QString> networkService(QString interfaceName, CancellationToken cancellation = {}) override;
    QCoro::Task<QStringList> dnsServers(QString service, CancellationToken cancellation = {}) override;
    QCoro::Task<> setDnsServers(QString service, QStringList servers) override;

    // The AppleScript that runs `executable` with `arguments` as administrator.
    // Each word is single-quoted for the shell, and the whole command is then
    // escaped as an AppleScript string, so no word is ever read by a shell.
    [[nodiscard]] static QString administratorScript(const QString &executable, const QStringList &arguments);

private:
    static QCoro::Task<> runAsAdministrator(QString executable, QStringList arguments);
};
