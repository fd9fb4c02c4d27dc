#include "platform/linux/LinuxNetworkPlatform.h"

#include "platform/NetworkError.h"
#include "platform/ProcessRunner.h"
#include "platform/ToolPaths.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QRegularExpression>

#include <cerrno>

using namespace std::chrono_literals;

namespace {

constexpr auto kRunLimit = 10s;
// The administrator prompt waits for the user.
constexpr auto kAdministratorLimit = 180s;
// Re-activating a connection may wait for DHCP.
constexpr auto kActivateLimit = 60s;

// pkexec's exit status when the user dismissed the authentication dialog.
constexpr int kPkexecDismissed = 126;

QString nmcli()
{
    return ToolPaths::path(ToolPaths::Tool::Nmcli);
}

// One nmcli run. A machine without NetworkManager has no nmcli: DNS switching is not
// available there, which the Network card says instead of the tool's start failure.
QCoro::Task<ProcessResult> runNmcli(QStringList arguments, CancellationToken cancellation)
{
    try {
        QCoro::Task<ProcessResult> run = ProcessRunner::run(nmcli(), arguments, std::nullopt, kRunLimit, cancellation);
        ProcessResult result = co_await std::move(run);
        co_return result;
    } catch (const ProcessRunner::LaunchError &error) {
        if (error.errorCode() != ENOENT)
            throw;
    }
    throw NetworkError(NetworkError::Kind::dnsSwitchingUnavailable);
}

} // namespace

bool LinuxNetworkPlatform::canSwitchDns() const
{
    return QFileInfo(nmcli()).isExecutable();
}

QCoro::Task<QString> LinuxNetworkPlatform::defaultInterface(CancellationToken cancellation)
{
    const QStringList arguments = {QStringLiteral("-4"), QStringLiteral("route"), QStringLiteral("show"),
                                   QStringLiteral("default")};
    const ProcessResult result = co_await ProcessRunner::run(ToolPaths::path(ToolPaths::Tool::Ip), arguments,
                                                             std::nullopt, kRunLimit, cancellation);
    if (result.exitCode != 0)
        throw NetworkError(NetworkError::Kind::noActiveInterface);

    // "default via 192.0.2.1 dev eth0 proto dhcp metric 100": the first route wins.
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList lines = result.stdout.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (!lines.isEmpty()) {
        const QStringList words = lines.first().split(blanks, Qt::SkipEmptyParts);
        const qsizetype dev = words.indexOf(QStringLiteral("dev"));
        if (dev >= 0 && dev + 1 < words.size())
            co_return words.at(dev + 1);
    }
    throw NetworkError(NetworkError::Kind::noActiveInterface);
}

QCoro::Task<QString> LinuxNetworkPlatform::localAddress(QString interfaceName, CancellationToken cancellation)
{
    cancellation.throwIfCancelled();
    const QNetworkInterface interface = QNetworkInterface::interfaceFromName(interfaceName);
    if (interface.isValid()) {
        for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                co_return entry.ip().toString();
        }
    }
    throw NetworkError(NetworkError::Kind::noLocalAddress);
}

QCoro::Task<QString> LinuxNetworkPlatform::networkService(QString interfaceName, CancellationToken cancellation)
{
    const QStringList arguments = {QStringLiteral("--escape"),
                                   QStringLiteral("no"),
                                   QStringLiteral("--get-values"),
                                   QStringLiteral("GENERAL.CONNECTION"),
                                   QStringLiteral("device"),
                                   QStringLiteral("show"),
                                   interfaceName};
    const ProcessResult result = co_await runNmcli(arguments, cancellation);
    if (result.exitCode != 0)
        throw NetworkError(NetworkError::Kind::networkServicesUnavailable);
    const QString connection = result.stdout.trimmed();
    // nmcli prints "--" for a device without an active connection.
    if (connection.isEmpty() || connection == QLatin1String("--"))
        throw NetworkError(NetworkError::Kind::networkServiceNotFound);
    co_return connection;
}

QCoro::Task<QStringList> LinuxNetworkPlatform::dnsServers(QString service, CancellationToken cancellation)
{
    const QStringList arguments = {QStringLiteral("--escape"),     QStringLiteral("no"),
                                   QStringLiteral("--get-values"), QStringLiteral("ipv4.dns,ipv6.dns"),
                                   QStringLiteral("connection"),   QStringLiteral("show"),
                                   QStringLiteral("id"),           service};
    const ProcessResult result = co_await runNmcli(arguments, cancellation);
    if (result.exitCode != 0)
        throw NetworkError(NetworkError::Kind::dnsStatusUnavailable);
    // One line per field, each a comma-separated list.
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    co_return result.stdout.split(separators, Qt::SkipEmptyParts);
}

QCoro::Task<> LinuxNetworkPlatform::setDnsServers(QString service, QStringList servers)
{
    // DNS is read from both address families, so both are written: servers of the
    // other family left in place would make the connection read back as custom.
    QStringList ipv4;
    QStringList ipv6;
    for (const QString &server : servers) {
        const QHostAddress parsed(server);
        (parsed.protocol() == QAbstractSocket::IPv6Protocol ? ipv6 : ipv4).append(server);
    }
    const QString ignoreAutomatic = servers.isEmpty() ? QStringLiteral("no") : QStringLiteral("yes");
    // Every word goes to pkexec as its own argument: no shell is involved.
    const QStringList modify = {nmcli(),
                                QStringLiteral("connection"),
                                QStringLiteral("modify"),
                                QStringLiteral("id"),
                                service,
                                QStringLiteral("ipv4.dns"),
                                ipv4.join(QLatin1Char(',')),
                                QStringLiteral("ipv4.ignore-auto-dns"),
                                ignoreAutomatic,
                                QStringLiteral("ipv6.dns"),
                                ipv6.join(QLatin1Char(',')),
                                QStringLiteral("ipv6.ignore-auto-dns"),
                                ignoreAutomatic};
    const ProcessResult changed = co_await ProcessRunner::run(ToolPaths::path(ToolPaths::Tool::Pkexec), modify,
                                                              std::nullopt, kAdministratorLimit);
    if (changed.exitCode == kPkexecDismissed)
        throw DNSChangeCancelled();
    if (changed.exitCode != 0)
        throw NetworkError::dnsUpdateFailed(changed.stderr.trimmed());

    // The saved connection changed; activating it again puts the servers in use.
    // Activation is allowed to the active session's user without a prompt.
    const QStringList activate = {QStringLiteral("connection"), QStringLiteral("up"), QStringLiteral("id"), service};
    const ProcessResult applied = co_await ProcessRunner::run(nmcli(), activate, std::nullopt, kActivateLimit);
    if (applied.exitCode != 0)
        throw NetworkError::dnsUpdateFailed(applied.stderr.trimmed());
}
