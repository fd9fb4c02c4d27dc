/*
 * Drives MacNetworkPlatform and LinuxNetworkPlatform against fake command-line tools. It checks
 * the exact arguments each step passes, and how output, exit codes and launch failures become
 * values or NetworkError kinds. Each data-driven test installs a FakeExecutable under a ToolPaths
 * tool slot, starts one platform step with startTask, waits for its TaskOutcome to finish, then
 * compares the fake's argument log and the result. The fakes' scripts are wrapped by logging, so
 * every invocation leaves one line with each argument in brackets. cleanup resets ToolPaths after
 * every test so a fake path never carries over, and a few Linux tests use the real ip tool and
 * loopback interface instead of fakes.
 */
#include "platform/NetworkError.h"
#include "platform/ProcessRunner.h"
#include "platform/linux/LinuxNetworkPlatform.h"
#include "platform/mac/MacNetworkPlatform.h"
#include "support/FakeExecutable.h"
#include "support/LaunchRecorder.h"
#include "support/TaskOutcome.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkInterface>
#include <QTemporaryDir>

using Kind = NetworkError::Kind;

using namespace std::chrono_literals;

namespace {

// Upper bound, in milliseconds, for waiting on one step; a step that runs longer fails the test
// instead of hanging it.
constexpr int hangLimitMs = 20000;
// Sentinel for the errorKind column meaning the row expects success rather than a NetworkError
// kind.
constexpr int noError = -1;

// Logs each argument in brackets, then runs `body`.
QString logging(const QString &body)
{
    // Each call appends one line such as [-n][get][default] to the file named by the FAKE_LOG
    // environment variable. An argument with spaces or quotes stays one bracketed item, so tests
    // can compare the exact argument vector, and the trailing newline separates successive calls.
    return QStringLiteral("for a in \"$@\"; do printf '[%s]' \"$a\" >> \"$FAKE_LOG\"; done; echo >> \"$FAKE_LOG\"\n") +
           body;
}

// QTRY_VERIFY_WITH_TIMEOUT keeps processing events while it polls, so asynchronous process output
// can arrive and set finished; it fails after hangLimitMs.
template <typename T> void awaitOutcome(const std::shared_ptr<TaskOutcome<T>> &outcome)
{
    QTRY_VERIFY_WITH_TIMEOUT(outcome->finished, hangLimitMs);
}

// Checks a finished step against an expected value or NetworkError kind.
template <typename T> void checkOutcome(const TaskOutcome<T> &outcome, const QString &expected, int errorKind)
{
    // Success row: the value must be present, and if it is not, the outcome's error text becomes
    // the failure message.
    if (errorKind == noError) {
        QVERIFY2(outcome.value, outcome.errorText().constData());
        if constexpr (std::is_same_v<T, QStringList>)
            QCOMPARE(outcome.value->join(QLatin1Char('|')), expected);
        else
            QCOMPARE(*outcome.value, expected);
        return;
    }
    // Failure row: the error must be a NetworkError, not another error type such as a launch
    // failure, and its kind must match; the template keyword is needed because the outcome's type
    // depends on T.
    const auto error = outcome.template errorAs<NetworkError>();
    QVERIFY2(error, outcome.errorText().constData());
    QCOMPARE(int(error->kind()), errorKind);
}

// Sample networksetup -listnetworkserviceorder output for macNetworkService. en1 and en10 show
// that device names must match whole, and the asterisk marks a disabled service. The fourth entry
// has padded spaces, parentheses inside its name and a tab before its Hardware Port line.
const QString serviceOrder = QStringLiteral("An asterisk (*) denotes that a network service is disabled.\n"
                                            "(1) Thunderbolt Bridge\n"
                                            "(Hardware Port: Thunderbolt Bridge, Device: en10)\n"
                                            "\n"
                                            "(2) *Old Wi-Fi\n"
                                            "(Hardware Port: Wi-Fi, Device: en3)\n"
                                            "\n"
                                            "(3) Wi-Fi\n"
                                            "(Hardware Port: Wi-Fi, Device: en1)\n"
                                            "\n"
                                            "(4)   USB (Dock)  \n"
                                            "\t(Hardware Port: USB 10/100/1000 LAN, Device: en7)\n");

} // namespace

class TestNetworkPlatform : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // ToolPaths is process-wide state changed by installAs and setPath; cleanup runs after each
    // test function and each data row, so every test starts from the default tool paths.
    void cleanup() { ToolPaths::reset(); }

    // macOS

    void macDefaultInterface_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("errorKind");
        // Every failure row here expects noActiveInterface, whether route prints no usable line or
        // exits with an error.
        const int none = int(Kind::noActiveInterface);
        // Typical route output: the value comes from the line whose key is interface:, with
        // surrounding whitespace trimmed, so en0 is expected.
        QTest::newRow("route listing") << QStringLiteral(
                                              "printf '   route to: default\\ndestination: default\\n"
                                              "    gateway: 192.168.1.1\\n  interface: en0\\n      flags: <UP>\\n'")
                                       << QStringLiteral("en0") << noError;
        // Tabs count as indentation, and the trailing space after en5 is dropped.
        QTest::newRow("tab indented") << QStringLiteral("printf '\\tinterface:\\t en5 \\n'") << QStringLiteral("en5")
                                      << noError;
        QTest::newRow("no interface line")
            << QStringLiteral("printf 'route to: default\\ngateway: 10.0.0.1\\n'") << QString() << none;
        QTest::newRow("bare interface line") << QStringLiteral("printf '  interface:\\n'") << QString() << none;
        // Only the first interface: line counts: its blank value fails the step even though a
        // later line names en2.
        QTest::newRow("blank value ends the search")
            << QStringLiteral("printf '  interface:   \\n  interface: en2\\n'") << QString() << none;
        // A nonzero exit maps to the same kind as unparseable output, not to a launch error.
        QTest::newRow("route fails") << QStringLiteral(
                                            "echo 'route: writing to routing socket: not in table' >&2; exit 1")
                                     << QString() << none;
    }
    void macDefaultInterface()
    {
        QFETCH(QString, script);
        QFETCH(QString, expected);
        QFETCH(int, errorKind);
        // Named route and installed in the Route slot, so the platform launches this script in
        // place of the system tool.
        FakeExecutable route(logging(script), QStringLiteral("route"));
        route.installAs(ToolPaths::Tool::Route);
        MacNetworkPlatform platform;
        const auto outcome = startTask(platform.defaultInterface());
        awaitOutcome(outcome);
        // Exactly one call, with the arguments -n get default.
        QCOMPARE(route.log(), QStringLiteral("[-n][get][default]\n"));
        checkOutcome(*outcome, expected, errorKind);
    }

    void macLocalAddress_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("errorKind");
        // The leading space in the output is trimmed away.
        QTest::newRow("address") << QStringLiteral("printf ' 192.168.1.20\\n'") << QStringLiteral("192.168.1.20")
                                 << noError;
        // Blank output and a failing exit both map to noLocalAddress; in the next row, the address
        // printed before exit 1 is ignored.
        QTest::newRow("empty") << QStringLiteral("printf '\\n'") << QString() << int(Kind::noLocalAddress);
        QTest::newRow("no address") << QStringLiteral("echo 1.2.3.4; exit 1") << QString() << int(Kind::noLocalAddress);
    }
    void macLocalAddress()
    {
        QFETCH(QString, script);
        QFETCH(QString, expected);
        QFETCH(int, errorKind);
        FakeExecutable ipconfig(logging(script), QStringLiteral("ipconfig"));
        ipconfig.installAs(ToolPaths::Tool::Ipconfig);
        MacNetworkPlatform platform;
        const auto outcome = startTask(platform.localAddress(QStringLiteral("en0")));
        awaitOutcome(outcome);
        // ipconfig is asked for getifaddr of the requested interface only.
        QCOMPARE(ipconfig.log(), QStringLiteral("[getifaddr][en0]\n"));
        checkOutcome(*outcome, expected, errorKind);
    }

    void macNetworkService_data()
    {
        QTest::addColumn<QString>("interfaceName");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("errorKind");
        // en1 must not match the en10 line, so the device name is compared whole rather than as a
        // prefix.
        QTest::newRow("en1 is not en10") << QStringLiteral("en1") << 0 << QStringLiteral("Wi-Fi") << noError;
        QTest::newRow("en10") << QStringLiteral("en10") << 0 << QStringLiteral("Thunderbolt Bridge") << noError;
        // Padding around the service name is trimmed, but the parentheses inside it are kept.
        QTest::newRow("name with parentheses, trimmed")
            << QStringLiteral("en7") << 0 << QStringLiteral("USB (Dock)") << noError;
        // en3 belongs to the asterisked service, so a disabled service counts as not found.
        QTest::newRow("disabled service")
            << QStringLiteral("en3") << 0 << QString() << int(Kind::networkServiceNotFound);
        // en is a prefix of every device and must match none of them.
        QTest::newRow("prefix of a device")
            << QStringLiteral("en") << 0 << QString() << int(Kind::networkServiceNotFound);
        QTest::newRow("unknown") << QStringLiteral("en4") << 0 << QString() << int(Kind::networkServiceNotFound);
        // Exit code 4 gives networkServicesUnavailable even though the fake still prints the whole
        // listing first.
        QTest::newRow("networksetup fails")
            << QStringLiteral("en1") << 4 << QString() << int(Kind::networkServicesUnavailable);
    }
    void macNetworkService()
    {
        QFETCH(QString, interfaceName);
        QFETCH(int, exitCode);
        QFETCH(QString, expected);
        QFETCH(int, errorKind);
        // The fake prints a file named order that sits beside its own script, then exits with the
        // row's code.
        FakeExecutable networksetup(logging(QStringLiteral("cat \"$(dirname \"$0\")/order\"; exit %1").arg(exitCode)),
                                    QStringLiteral("networksetup"));
        // folder() is the directory holding the fake, which is where the script's dirname of $0
        // looks for order; the file must be written before the step starts.
        QFile order(QDir(networksetup.folder()).filePath(QStringLiteral("order")));
        QVERIFY(order.open(QIODevice::WriteOnly));
        order.write(serviceOrder.toUtf8());
        order.close();
        networksetup.installAs(ToolPaths::Tool::Networksetup);
        MacNetworkPlatform platform;
        const auto outcome = startTask(platform.networkService(interfaceName));
        awaitOutcome(outcome);
        QCOMPARE(networksetup.log(), QStringLiteral("[-listnetworkserviceorder]\n"));
        checkOutcome(*outcome, expected, errorKind);
    }

    void macDnsServers_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("errorKind");
        // Output is one server per line; the joined form separates them with |.
        QTest::newRow("two servers") << QStringLiteral("printf '8.8.4.4\\n8.8.8.8\\n'")
                                     << QStringLiteral("8.8.4.4|8.8.8.8") << noError;
        // A leading blank line, a CRLF, a lone CR and a trailing form feed all act as separators
        // or trimmed whitespace, leaving exactly two addresses.
        QTest::newRow("any line break") << QStringLiteral("printf '\\n1.1.1.1\\r\\n\\r2606:4700::1111\\f\\n'")
                                        << QStringLiteral("1.1.1.1|2606:4700::1111") << noError;
        // The no-servers sentence yields an empty list and no error, and the next row shows it is
        // matched regardless of letter case.
        QTest::newRow("none set") << QStringLiteral("echo \"There aren't any DNS Servers set on Wi-Fi.\"") << QString()
                                  << noError;
        QTest::newRow("none set, other case")
            << QStringLiteral("echo \"THERE AREN'T ANY DNS SERVERS set.\"") << QString() << noError;
        QTest::newRow("empty") << QStringLiteral("printf '\\n'") << QString() << noError;
        // A nonzero exit is dnsStatusUnavailable; the error text printed on stdout is not turned
        // into a server.
        QTest::newRow("fails") << QStringLiteral("echo '** Error: The parameters were not valid.'; exit 4") << QString()
                               << int(Kind::dnsStatusUnavailable);
    }
    void macDnsServers()
    {
        QFETCH(QString, script);
        QFETCH(QString, expected);
        QFETCH(int, errorKind);
        FakeExecutable networksetup(logging(script), QStringLiteral("networksetup"));
        networksetup.installAs(ToolPaths::Tool::Networksetup);
        MacNetworkPlatform platform;
        const auto outcome = startTask(platform.dnsServers(QStringLiteral("Wi-Fi")));
        awaitOutcome(outcome);
        QCOMPARE(networksetup.log(), QStringLiteral("[-getdnsservers][Wi-Fi]\n"));
        checkOutcome(*outcome, expected, errorKind);
    }

    // administratorScript single-quotes the tool path and each argument for the shell, then
    // escapes backslashes and double quotes for the AppleScript string. Worked example: O'Brien
    // "Net" becomes 'O'\''Brien "Net"' for the shell, then 'O'\\''Brien \"Net\"' inside
    // AppleScript, which the C++ literal spells with doubled backslashes.
    void macAdministratorScriptText()
    {
        QCOMPARE(
            MacNetworkPlatform::administratorScript(
                QStringLiteral("/usr/sbin/networksetup"),
                {QStringLiteral("-setdnsservers"), QStringLiteral("O'Brien \"Net\""), QStringLiteral("8.8.8.8")}),
            QStringLiteral("do shell script \"'/usr/sbin/networksetup' '-setdnsservers' 'O'\\\\''Brien \\\"Net\\\"' "
                           "'8.8.8.8'\" with administrator privileges"));
    }

    // The script goes through a fake osascript that reads the AppleScript string
    // literal back and hands it to a real shell, as `do shell script` does; the fake
    // networksetup must then receive every word exactly.
    void macDnsChangeReachesTheToolIntact_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<int>("provider"); // 0 google, 1 empty
        QTest::newRow("quotes") << QStringLiteral("O'Brien \"Net\"") << 0;
        // Command substitution, backticks, ;, &, | and > would each create the marker file or
        // redirect output if the shell ran them instead of passing them as text.
        QTest::newRow("shell syntax") << QStringLiteral("Dock $(touch pwned) `touch pwned`; touch pwned & | > x") << 0;
        // Backslashes must survive both the AppleScript escaping and the shell quoting.
        QTest::newRow("backslashes") << QStringLiteral("C:\\net\\\\ \\\" \\'") << 1;
        // Tries to close the AppleScript string and start a second do shell script; correct
        // escaping keeps it inside the literal.
        QTest::newRow("applescript syntax") << QStringLiteral("\" & (do shell script \"touch pwned\") & \"") << 1;
    }
    void macDnsChangeReachesTheToolIntact()
    {
        QFETCH(QString, service);
        QFETCH(int, provider);
        FakeExecutable networksetup(logging(QString()), QStringLiteral("networksetup"));
        networksetup.installAs(ToolPaths::Tool::Networksetup);
        // The fake requires exactly -e plus one script, in the form do shell script "…" with
        // administrator privileges, and otherwise fails with malformed script. It undoes
        // AppleScript backslash escapes and runs the result with /bin/sh in its own folder,
        // passing on the exit code.
        FakeExecutable osascript(
            QStringLiteral(
                "#!/usr/bin/python3\n"
                "import os, re, subprocess, sys\n"
                "assert sys.argv[1] == '-e' and len(sys.argv) == 3\n"
                "m = re.fullmatch(r'do shell script \"((?:[^\"\\\\]|\\\\.)*)\" with administrator privileges',"
                " sys.argv[2], re.S)\n"
                "if not m: sys.exit('malformed script')\n"
                "command = re.sub(r'\\\\(.)', r'\\1', m.group(1), flags=re.S)\n"
                "sys.exit(subprocess.run(['/bin/sh', '-c', command], cwd=os.path.dirname(sys.argv[0]))"
                ".returncode)\n"),
            QStringLiteral("osascript"));
        osascript.installAs(ToolPaths::Tool::Osascript);
        MacNetworkPlatform platform;
        // Rows with provider 1 pass no servers; the log then expects networksetup's word empty in
        // their place.
        const QStringList servers =
            provider == 0 ? QStringList{QStringLiteral("8.8.8.8"), QStringLiteral("8.8.4.4")} : QStringList{};
        const auto outcome = startTask(platform.setDnsServers(service, servers));
        awaitOutcome(outcome);
        QVERIFY2(outcome->value, outcome->errorText().constData());
        const QString tail = provider == 0 ? QStringLiteral("[8.8.8.8][8.8.4.4]") : QStringLiteral("[empty]");
        // The service name must reach networksetup as one unaltered argument, followed by each
        // server or by empty.
        QCOMPARE(networksetup.log(), QStringLiteral("[-setdnsservers][%1]%2\n").arg(service, tail));
        // The shell ran in the osascript fake's folder, so a marker file there would mean some
        // syntax in the name was executed.
        QVERIFY(!QFileInfo::exists(QDir(osascript.folder()).filePath(QStringLiteral("pwned"))));
    }

    void macDnsChangeFailure_data()
    {
        QTest::addColumn<QString>("stderr");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("message");
        // The stderr value is placed inside printf's single-quoted format, so its \n is turned
        // into a newline by printf. The detail is the trimmed text, and the message appends it
        // after a colon.
        QTest::newRow("cancelled") << QStringLiteral("0:95: execution error: User canceled. (-128)\\n")
                                   << QStringLiteral("0:95: execution error: User canceled. (-128)")
                                   << QStringLiteral("Couldn't update DNS settings: 0:95: execution error: User "
                                                     "canceled. (-128)");
        // Whitespace-only stderr gives an empty detail and a message that ends at the full stop,
        // with no colon part.
        QTest::newRow("empty") << QStringLiteral(" \\n") << QString()
                               << QStringLiteral("Couldn't update DNS settings.");
    }
    void macDnsChangeFailure()
    {
        QFETCH(QString, stderr);
        QFETCH(QString, detail);
        QFETCH(QString, message);
        FakeExecutable osascript(logging(QStringLiteral("printf '%1' >&2; exit 1").arg(stderr)),
                                 QStringLiteral("osascript"));
        osascript.installAs(ToolPaths::Tool::Osascript);
        MacNetworkPlatform platform;
        // Created before the step starts; timeoutOf then reports the timeout that the osascript
        // launch was given.
        const LaunchRecorder launches;
        const auto outcome = startTask(platform.setDnsServers(QStringLiteral("Wi-Fi"), {}));
        awaitOutcome(outcome);
        // The administrator prompt waits for the user: three minutes.
        QCOMPARE(launches.timeoutOf(QStringLiteral("osascript")), std::chrono::milliseconds(180s));
        const auto error = outcome->errorAs<NetworkError>();
        QVERIFY2(error, outcome->errorText().constData());
        QCOMPARE(error->kind(), Kind::dnsUpdateFailed);
        QCOMPARE(error->detail(), detail);
        QCOMPARE(error->message(), message);
        // Exact osascript arguments: -e and one script quoting the networksetup path from
        // ToolPaths, the service, and empty for the empty server list.
        QCOMPARE(osascript.log(),
                 QStringLiteral("[-e][do shell script \"'%1' '-setdnsservers' 'Wi-Fi' 'empty'\" with administrator "
                                "privileges]\n")
                     .arg(ToolPaths::path(ToolPaths::Tool::Networksetup)));
    }

    // Linux

    void linuxDefaultInterface_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("errorKind");
        // With two default routes, the dev value of the first line wins.
        QTest::newRow("first default route")
            << QStringLiteral("printf 'default via 192.0.2.1 dev wlp2s0 proto dhcp metric 600\\n"
                              "default via 10.0.0.1 dev eth0 metric 700\\n'")
            << QStringLiteral("wlp2s0") << noError;
        // An empty script prints nothing at all.
        QTest::newRow("no default route") << QString() << QString() << int(Kind::noActiveInterface);
        // A default route with no dev word yields no interface.
        QTest::newRow("no device") << QStringLiteral("echo 'default nhid 7 proto static'") << QString()
                                   << int(Kind::noActiveInterface);
        // Exit code 2 maps to noActiveInterface rather than to a separate failure kind.
        QTest::newRow("ip fails") << QStringLiteral("exit 2") << QString() << int(Kind::noActiveInterface);
    }
    void linuxDefaultInterface()
    {
        QFETCH(QString, script);
        QFETCH(QString, expected);
        QFETCH(int, errorKind);
        FakeExecutable ip(logging(script), QStringLiteral("ip"));
        ip.installAs(ToolPaths::Tool::Ip);
        LinuxNetworkPlatform platform;
        const auto outcome = startTask(platform.defaultInterface());
        awaitOutcome(outcome);
        // Only IPv4 default routes are requested.
        QCOMPARE(ip.log(), QStringLiteral("[-4][route][show][default]\n"));
        checkOutcome(*outcome, expected, errorKind);
    }

    // Runs the system ip. Either the returned name is an interface Qt also knows, or the step
    // reports noActiveInterface.
    void linuxDefaultInterfaceFromTheRealTool()
    {
        LinuxNetworkPlatform platform;
        const auto outcome = startTask(platform.defaultInterface());
        awaitOutcome(outcome);
        if (outcome->value)
            QVERIFY(QNetworkInterface::interfaceFromName(*outcome->value).isValid());
        else
            QCOMPARE(outcome->errorAs<NetworkError>()->kind(), Kind::noActiveInterface);
    }

    void linuxLocalAddress()
    {
        LinuxNetworkPlatform platform;
        auto outcome = startTask(platform.localAddress(QStringLiteral("lo")));
        awaitOutcome(outcome);
        checkOutcome(*outcome, QStringLiteral("127.0.0.1"), noError);
        // outcome is reassigned, so the second wait and check apply to the new step's TaskOutcome.
        outcome = startTask(platform.localAddress(QStringLiteral("nosuchif0")));
        awaitOutcome(outcome);
        checkOutcome(*outcome, QString(), int(Kind::noLocalAddress));
    }

    void linuxNetworkService_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("errorKind");
        // The connection name is returned whole, colon and spaces included; the --escape no in the
        // call keeps it unescaped.
        QTest::newRow("connection") << QStringLiteral("echo 'Wired: connection 1'")
                                    << QStringLiteral("Wired: connection 1") << noError;
        // nmcli prints -- for a device with no connection, which maps to networkServiceNotFound.
        QTest::newRow("disconnected") << QStringLiteral("echo '--'") << QString() << int(Kind::networkServiceNotFound);
        // A nonzero exit (here 8) with an error on stderr gives networkServicesUnavailable.
        QTest::newRow("NetworkManager not running")
            << QStringLiteral("echo 'Error: NetworkManager is not running.' >&2; exit 8") << QString()
            << int(Kind::networkServicesUnavailable);
    }
    void linuxNetworkService()
    {
        QFETCH(QString, script);
        QFETCH(QString, expected);
        QFETCH(int, errorKind);
        FakeExecutable nmcli(logging(script), QStringLiteral("nmcli"));
        nmcli.installAs(ToolPaths::Tool::Nmcli);
        LinuxNetworkPlatform platform;
        const auto outcome = startTask(platform.networkService(QStringLiteral("eth0")));
        awaitOutcome(outcome);
        // Asks nmcli only for GENERAL.CONNECTION of the given device, with unescaped values and no
        // field names.
        QCOMPARE(nmcli.log(), QStringLiteral("[--escape][no][--get-values][GENERAL.CONNECTION][device][show][eth0]\n"));
        checkOutcome(*outcome, expected, errorKind);
    }

    // Without NetworkManager the DNS steps say that switching needs it, not that a tool
    // failed to start.
    void linuxWithoutNetworkManagerDnsSwitchingIsUnavailable()
    {
        // Points the Nmcli slot at a file name in the temp folder that is expected not to exist.
        ToolPaths::setPath(ToolPaths::Tool::Nmcli, QDir::temp().filePath(QStringLiteral("no-nmcli-here")));
        LinuxNetworkPlatform platform;
        const auto service = startTask(platform.networkService(QStringLiteral("eth0")));
        awaitOutcome(service);
        // Both steps run, and each must map the missing tool to dnsSwitchingUnavailable.
        const auto servers = startTask(platform.dnsServers(QStringLiteral("Wired connection 1")));
        awaitOutcome(servers);
        const auto serviceError = service->errorAs<NetworkError>();
        QVERIFY2(serviceError, service->errorText().constData());
        QCOMPARE(serviceError->kind(), NetworkError::Kind::dnsSwitchingUnavailable);
        QCOMPARE(serviceError->message(), QStringLiteral("DNS switching needs NetworkManager."));
        const auto serversError = servers->errorAs<NetworkError>();
        QVERIFY2(serversError, servers->errorText().constData());
        QCOMPARE(serversError->kind(), NetworkError::Kind::dnsSwitchingUnavailable);
    }

    void linuxCanSwitchDnsWhereNmcliIs()
    {
        ToolPaths::setPath(ToolPaths::Tool::Nmcli, QDir::temp().filePath(QStringLiteral("no-nmcli-here")));
        // A fresh platform is built for each check after the Nmcli path changes; for the second
        // check, the fake only has to exist and exit 0.
        QVERIFY(!LinuxNetworkPlatform().canSwitchDns());
        FakeExecutable nmcli(QStringLiteral("exit 0"), QStringLiteral("nmcli"));
        nmcli.installAs(ToolPaths::Tool::Nmcli);
        QVERIFY(LinuxNetworkPlatform().canSwitchDns());
    }

    // An nmcli that is there but cannot be started is not a missing NetworkManager.
    void linuxUnstartableNmcliShowsTheRunnerError()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("nmcli"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nexit 0\n");
        file.close();
        // Not executable: the start fails with a permission error.
        ToolPaths::setPath(ToolPaths::Tool::Nmcli, path);
        LinuxNetworkPlatform platform;
        const auto outcome = startTask(platform.networkService(QStringLiteral("eth0")));
        awaitOutcome(outcome);
        // The error is ProcessRunner's LaunchError rather than a NetworkError, and its message
        // names nmcli.
        const auto error = outcome->errorAs<ProcessRunner::LaunchError>();
        QVERIFY2(error, outcome->errorText().constData());
        QVERIFY(error->message().contains(QStringLiteral("nmcli")));
    }

    void linuxDnsServers_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("errorKind");
        // ipv4.dns and ipv6.dns come back on separate lines, each comma-separated; all addresses
        // go into one list in that order.
        QTest::newRow("two lists") << QStringLiteral("printf '8.8.8.8,8.8.4.4\\n2001:4860:4860::8888\\n'")
                                   << QStringLiteral("8.8.8.8|8.8.4.4|2001:4860:4860::8888") << noError;
        // Two empty lines mean neither family has servers, which gives an empty list and no error.
        QTest::newRow("none") << QStringLiteral("printf '\\n\\n'") << QString() << noError;
        QTest::newRow("unknown connection") << QStringLiteral("echo 'Error: no such connection' >&2; exit 10")
                                            << QString() << int(Kind::dnsStatusUnavailable);
    }
    void linuxDnsServers()
    {
        QFETCH(QString, script);
        QFETCH(QString, expected);
        QFETCH(int, errorKind);
        FakeExecutable nmcli(logging(script), QStringLiteral("nmcli"));
        nmcli.installAs(ToolPaths::Tool::Nmcli);
        LinuxNetworkPlatform platform;
        const auto outcome = startTask(platform.dnsServers(QStringLiteral("id")));
        awaitOutcome(outcome);
        // The connection name id follows nmcli's own id keyword, hence [id][id].
        QCOMPARE(nmcli.log(),
                 QStringLiteral("[--escape][no][--get-values][ipv4.dns,ipv6.dns][connection][show][id][id]\n"));
        checkOutcome(*outcome, expected, errorKind);
    }

    // pkexec gets nmcli and every word as separate arguments; a dismissed prompt is
    // the cancel, and nothing is re-activated after a failed change.
    void linuxDnsChange_data()
    {
        QTest::addColumn<QString>("pkexecScript");
        QTest::addColumn<QStringList>("servers");
        // Space-joined second arguments of every nmcli call, that is, the subcommand each call
        // used.
        QTest::addColumn<QString>("nmcliCalls");
        // Empty means success, cancelled means DNSChangeCancelled, and any other value is the
        // expected NetworkError message.
        QTest::addColumn<QString>("outcome");
        const QStringList google = {QStringLiteral("8.8.8.8"), QStringLiteral("8.8.4.4")};
        // exec "$@" makes the fake pkexec run the nmcli it was given, so the fake nmcli logs
        // modify, then up from the re-activation.
        QTest::newRow("google") << QStringLiteral("exec \"$@\"") << google << QStringLiteral("modify up") << QString();
        QTest::newRow("system default") << QStringLiteral("exec \"$@\"") << QStringList{} << QStringLiteral("modify up")
                                        << QString();
        QTest::newRow("both families") << QStringLiteral("exec \"$@\"")
                                       << QStringList{QStringLiteral("1.1.1.1"), QStringLiteral("2606:4700:4700::1111"),
                                                      QStringLiteral("1.0.0.1")}
                                       << QStringLiteral("modify up") << QString();
        // Exit 126 from pkexec counts as a dismissed prompt: nmcli is never called, and the step
        // fails with DNSChangeCancelled.
        QTest::newRow("dismissed") << QStringLiteral("exit 126") << google << QString() << QStringLiteral("cancelled");
        // Exit 127 with a message is a failed change; the message follows Couldn't update DNS
        // settings:, and no up call follows.
        QTest::newRow("not authorised")
            << QStringLiteral("echo 'Error executing command as another user: Not authorized' >&2; exit 127") << google
            << QString()
            << QStringLiteral("Couldn't update DNS settings: Error executing command as "
                              "another user: Not authorized");
    }
    void linuxDnsChange()
    {
        QFETCH(QString, pkexecScript);
        QFETCH(QStringList, servers);
        QFETCH(QString, nmcliCalls);
        QFETCH(QString, outcome);
        // Each nmcli call logs only its second argument, so the log reads one subcommand per line.
        FakeExecutable nmcli(QStringLiteral("echo \"$2\" >> \"$FAKE_LOG\""), QStringLiteral("nmcli"));
        nmcli.installAs(ToolPaths::Tool::Nmcli);
        FakeExecutable pkexec(logging(pkexecScript), QStringLiteral("pkexec"));
        pkexec.installAs(ToolPaths::Tool::Pkexec);
        // Quotes and command substitution in the name must reach pkexec as one argument.
        const QString service = QStringLiteral("O'Brien \"Net\" $(x)");
        LinuxNetworkPlatform platform;
        const LaunchRecorder launches;
        const auto run = startTask(platform.setDnsServers(service, servers));
        awaitOutcome(run);
        // pkexec waits for the authentication prompt, so it gets the same three-minute limit as
        // the osascript launch.
        QCOMPARE(launches.timeoutOf(QStringLiteral("pkexec")), std::chrono::milliseconds(180s));

        // Both families are written, so servers of the other family never linger.
        QStringList ipv4;
        QStringList ipv6;
        for (const QString &server : servers)
            (server.contains(QLatin1Char(':')) ? ipv6 : ipv4).append(server);
        // With servers, automatic DNS is ignored (yes); with none, both lists are written empty
        // and automatic DNS is used (no).
        const QString ignore = servers.isEmpty() ? QStringLiteral("no") : QStringLiteral("yes");
        // pkexec receives the nmcli path first, then each word separately, with one ignore value
        // for both families; an empty family list appears as [].
        QCOMPARE(pkexec.log(),
                 QStringLiteral("[%1][connection][modify][id][%2][ipv4.dns][%3][ipv4.ignore-auto-dns][%4]"
                                "[ipv6.dns][%5][ipv6.ignore-auto-dns][%4]\n")
                     .arg(nmcli.path(), service, ipv4.join(QLatin1Char(',')), ignore, ipv6.join(QLatin1Char(','))));
        // SkipEmptyParts drops the final newline, so a run with no nmcli calls gives an empty
        // string, matching QString().
        QCOMPARE(nmcli.log().split(QLatin1Char('\n'), Qt::SkipEmptyParts).join(QLatin1Char(' ')), nmcliCalls);
        if (outcome.isEmpty()) {
            QVERIFY2(run->value, run->errorText().constData());
        } else if (outcome == QLatin1String("cancelled")) {
            QVERIFY2(run->errorAs<DNSChangeCancelled>(), run->errorText().constData());
        } else {
            const auto error = run->errorAs<NetworkError>();
            QVERIFY2(error, run->errorText().constData());
            QCOMPARE(error->message(), outcome);
        }
    }
};

VARNELO_TEST_MAIN(TestNetworkPlatform)
#include "tst_networkplatform.moc"
