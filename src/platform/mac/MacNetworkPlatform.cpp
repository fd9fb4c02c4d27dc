/*
 * Finds the DNS servers of the active network and changes them through macOS command-line tools.
 * defaultInterface reads the default route's interface, and localAddress asks ipconfig for that
 * interface's address. networkService maps an interface to the networksetup service that owns it,
 * and dnsServers reads that service's servers. Each read has a ten-second limit, can be cancelled,
 * and turns failure into a NetworkError kind. setDnsServers is the only path through osascript's
 * administrator prompt; it has a longer limit and no cancellation, and it takes the service name
 * that networkService returns.
 */
#include "platform/mac/MacNetworkPlatform.h"

#include "platform/NetworkError.h"
#include "platform/ProcessRunner.h"
#include "platform/ToolPaths.h"

#include <QRegularExpression>

using namespace std::chrono_literals;

namespace {

// Applies to every read-only tool run; each of these runs can also be stopped through the token
// passed in.
constexpr auto kRunLimit = 10s;
// The administrator prompt waits for the user.
constexpr auto kAdministratorLimit = 180s;

// Strips only spaces and tabs from both ends, whereas QString::trimmed also removes other
// whitespace. For example, "\tinterface: en0 " gives "interface: en0".
QString trimmedSpacesAndTabs(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// The device named on a hardware-port line, "(Hardware Port: Wi-Fi, Device: en0)".
QString deviceOn(const QString &line)
{
    static const QLatin1String marker("Device: ");
    const qsizetype at = line.indexOf(marker);
    // A line without the marker yields an empty name.
    if (at < 0)
        return {};
    QString device = line.mid(at + marker.size());
    // Cuts at the first ")" or ",": from "(Hardware Port: Wi-Fi, Device: en0)" the tail "en0)"
    // becomes "en0".
    const qsizetype end = device.indexOf(QRegularExpression(QStringLiteral("[),]")));
    if (end >= 0)
        device.truncate(end);
    return device.trimmed();
}

QString shellQuoted(QString word)
{
    // Each embedded quote becomes '\'' (close, escaped quote, reopen), so it's becomes 'it'\''s'
    // and the shell still sees one word.
    word.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + word + QLatin1Char('\'');
}

} // namespace

QCoro::Task<QString> MacNetworkPlatform::defaultInterface(CancellationToken cancellation)
{
    // With -n, route shows addresses numerically and does no name lookups.
    const QStringList arguments = {QStringLiteral("-n"), QStringLiteral("get"), QStringLiteral("default")};
    const ProcessResult result = co_await ProcessRunner::run(ToolPaths::path(ToolPaths::Tool::Route), arguments,
                                                             std::nullopt, kRunLimit, cancellation);
    // Any failed route run counts as no active interface.
    if (result.exitCode != 0)
        throw NetworkError(NetworkError::Kind::noActiveInterface);

    // Looks for route's "interface:" line; for example, "   interface: en0" gives "en0". The first
    // such line decides the result.
    for (const QString &line : result.stdout.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString trimmed = trimmedSpacesAndTabs(line);
        if (!trimmed.startsWith(QLatin1String("interface:")))
            continue;
        // Only the text after the colon names the interface: a bare "interface:"
        // means there is none.
        const QString name = trimmed.mid(trimmed.indexOf(QLatin1Char(':')) + 1).trimmed();
        // break rather than continue: an empty name ends the search and falls through to the
        // throw.
        if (name.isEmpty())
            break;
        co_return name;
    }
    throw NetworkError(NetworkError::Kind::noActiveInterface);
}

QCoro::Task<QString> MacNetworkPlatform::localAddress(QString interfaceName, CancellationToken cancellation)
{
    const QStringList arguments = {QStringLiteral("getifaddr"), interfaceName};
    const ProcessResult result = co_await ProcessRunner::run(ToolPaths::path(ToolPaths::Tool::Ipconfig), arguments,
                                                             std::nullopt, kRunLimit, cancellation);
    const QString address = result.stdout.trimmed();
    // A zero exit with empty output still counts as having no address.
    if (result.exitCode != 0 || address.isEmpty())
        throw NetworkError(NetworkError::Kind::noLocalAddress);
    co_return address;
}

QCoro::Task<QString> MacNetworkPlatform::networkService(QString interfaceName, CancellationToken cancellation)
{
    const QStringList arguments = {QStringLiteral("-listnetworkserviceorder")};
    const ProcessResult result = co_await ProcessRunner::run(ToolPaths::path(ToolPaths::Tool::Networksetup), arguments,
                                                             std::nullopt, kRunLimit, cancellation);
    if (result.exitCode != 0)
        throw NetworkError(NetworkError::Kind::networkServicesUnavailable);

    std::optional<QString> current;
    // A service line such as "(1) Wi-Fi" sets the current service. The hardware-port line that
    // follows it is then checked against the interface, so the service returned is the enabled one
    // listed just before its device.
    for (const QString &rawLine : result.stdout.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString line = trimmedSpacesAndTabs(rawLine);
        // Hardware-port lines also begin with "(", so they are excluded here and are never read as
        // service headers.
        if (line.startsWith(QLatin1Char('(')) && line.contains(QLatin1String(") ")) &&
            !line.startsWith(QLatin1String("(Hardware Port:"))) {
            // The name is everything after the first ")", so "(2) USB 10/100 LAN" gives "USB
            // 10/100 LAN".
            const QString name = trimmedSpacesAndTabs(line.mid(line.indexOf(QLatin1Char(')')) + 1));
            // A leading "*" marks a disabled service.
            if (name.startsWith(QLatin1Char('*')))
                current.reset();
            else
                current = name;
            continue;
        }
        // The device must match whole: en1 is not en10.
        if (current && deviceOn(line) == interfaceName)
            co_return *current;
    }
    // Reached when the device never appears under an enabled service, including when its service
    // is disabled.
    throw NetworkError(NetworkError::Kind::networkServiceNotFound);
}

QCoro::Task<QStringList> MacNetworkPlatform::dnsServers(QString service, CancellationToken cancellation)
{
    const QStringList arguments = {QStringLiteral("-getdnsservers"), service};
    const ProcessResult result = co_await ProcessRunner::run(ToolPaths::path(ToolPaths::Tool::Networksetup), arguments,
                                                             std::nullopt, kRunLimit, cancellation);
    if (result.exitCode != 0)
        throw NetworkError(NetworkError::Kind::dnsStatusUnavailable);

    const QString text = result.stdout.trimmed();
    // networksetup answers "There aren't any DNS Servers set on <service>." when none are.
    if (text.contains(QLatin1String("aren't any DNS Servers"), Qt::CaseInsensitive))
        co_return QStringList();
    static const QRegularExpression lineBreaks(QStringLiteral("[\\n\\x{000B}\\f\\r\\x{0085}\\x{2028}\\x{2029}]"));
    co_return text.split(lineBreaks, Qt::SkipEmptyParts);
}

QCoro::Task<> MacNetworkPlatform::setDnsServers(QString service, QStringList servers)
{
    QStringList arguments = {QStringLiteral("-setdnsservers"), service};
    // The literal word "empty" tells networksetup to clear the service's servers, so an empty list
    // removes every manually set server.
    if (servers.isEmpty())
        arguments.append(QStringLiteral("empty"));
    else
        arguments.append(servers);
    // No cancellation token is passed, so an open administrator prompt is waited out for up to 180
    // seconds.
    co_await runAsAdministrator(ToolPaths::path(ToolPaths::Tool::Networksetup), arguments);
}

QString MacNetworkPlatform::administratorScript(const QString &executable, const QStringList &arguments)
{
    // Example: /usr/sbin/networksetup with -setdnsservers and Wi-Fi gives do shell script
    // "'/usr/sbin/networksetup' '-setdnsservers' 'Wi-Fi'" with administrator privileges.
    QStringList words = {shellQuoted(executable)};
    for (const QString &argument : arguments)
        words.append(shellQuoted(argument));
    QString command = words.join(QLatin1Char(' '));
    // Backslashes must be doubled before quotes are escaped; in the other order, the backslash
    // added before each quote would be doubled as well.
    command.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    command.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QStringLiteral("do shell script \"%1\" with administrator privileges").arg(command);
}

QCoro::Task<> MacNetworkPlatform::runAsAdministrator(QString executable, QStringList arguments)
{
    const QStringList osascriptArguments = {QStringLiteral("-e"), administratorScript(executable, arguments)};
    const ProcessResult result = co_await ProcessRunner::run(ToolPaths::path(ToolPaths::Tool::Osascript),
                                                             osascriptArguments, std::nullopt, kAdministratorLimit);
    // Any non-zero exit, whether from the prompt or from networksetup, is reported with
    // osascript's trimmed error text.
    if (result.exitCode != 0)
        throw NetworkError::dnsUpdateFailed(result.stderr.trimmed());
}
