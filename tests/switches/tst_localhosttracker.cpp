/*
 * Tests the localhost tracker state and its switch tile. They cover how lsof listings become a
 * sorted, deduplicated list of servers on tracked ports, how lsof exit codes and launch failures
 * become error text, and how scans are cancelled and queued. They also cover the counts shown in
 * the subtitle and summary, opening and copying a server's address, and stopping a server only
 * when a fresh lsof scan still lists its pid on its port. Most tests install fake executables for
 * lsof, kill or xdg-open through ToolPaths and read back what each wrote to FAKE_LOG. Each async
 * call is started with startTask and awaited with a retrying check bounded by hangLimitMs. Tests
 * that use the real lsof or python3 listen on a tracked port themselves and skip when every
 * tracked port is taken.
 */
#include "platform/Cancellation.h"
#include "support/FakeExecutable.h"
#include "support/FakeLauncher.h"
#include "support/LaunchRecorder.h"
#include "support/TaskOutcome.h"
#include "support/TestMain.h"
#include "switches/LocalhostTrackerState.h"
#include "switches/LocalhostTrackerSwitch.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QUrl>

#include <csignal>

using namespace std::chrono_literals;

namespace {

// Ended but not yet reaped by whoever adopted it.
bool isZombie(qint64 pid)
{
    // Reads the kernel's stat line for the pid. A pid whose file cannot be opened counts as true
    // too, so the caller's wait also ends once the process has left /proc entirely.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // The state letter sits two characters after the last ')', so a command name holding ')' or
    // spaces cannot shift it. For "123 (a) b) Z 1", close is the second ')' at index 9, and index
    // 11 holds 'Z'. The size check guards a truncated line.
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && close + 2 < line.size() && line.at(close + 2) == 'Z';
}

} // namespace

namespace {

// Bounds every retrying wait in this file: long enough for a slow scan, yet a scan that hangs
// fails the test instead of stalling the run.
constexpr int hangLimitMs = 20000;

// "command/pid/port" per server, in list order.
QString describeServers(const QList<LocalhostServer> &servers)
{
    // For {node,4242,5173} then {ruby,77,3000} this gives "node/4242/5173 ruby/77/3000". An empty
    // list gives an empty string, which the data rows use to mean no servers.
    QStringList parts;
    for (const LocalhostServer &server : servers)
        parts.append(QStringLiteral("%1/%2/%3").arg(server.command).arg(server.pid).arg(server.port));
    return parts.join(QLatin1Char(' '));
}

// Prepended to the parser rows' listings, because the first line of any output is dropped as a
// header, as the "one line without header" row shows.
const QString header = QStringLiteral("COMMAND     PID USER   FD   TYPE DEVICE SIZE/OFF NODE NAME\n");

// Listens on the first tracked port that is free now. Another program on this machine
// may take a port between a check and a listen, so the port is chosen by listening;
// 0 when all are taken.
quint16 listenOnAFreeTrackedPort(QTcpServer &server)
{
    // Sorting fixes the order of attempts, so the lowest tracked port that accepts a listen is the
    // one returned.
    QList<qint64> ports = LocalhostTrackerState::trackedPorts().values();
    std::sort(ports.begin(), ports.end());
    for (qint64 port : ports) {
        // A taken port makes listen fail and the loop tries the next. The caller's server keeps
        // the returned port for as long as it lives.
        if (server.listen(QHostAddress::LocalHost, quint16(port)))
            return quint16(port);
    }
    return 0;
}

// A tracked port nothing listens on yet, or 0 when all are taken, for a test that
// listens on it later.
quint16 freeTrackedPort()
{
    // The probe is destroyed on return and closes its socket. The port is free again, but another
    // program may take it before the caller uses it, so callers either hand it to a child that
    // binds it or use it only to decide whether to skip.
    QTcpServer probe;
    return listenOnAFreeTrackedPort(probe);
}

} // namespace

// Each private slot is a QtTest case, and a slot whose name ends in _data supplies the rows that
// its partner runs once per row.
class TestLocalhostTracker : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after every test and drops the tool paths set by installAs and setPath, so a fake tool
    // from one test never reaches the next.
    void cleanup() { ToolPaths::reset(); }

    void parsesLsofOutput_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("expected");

        // Each expected string is describeServers of the parse over the tracked ports.
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("header only") << header << QString();
        // The lone line fills the header slot, so a listing without a header yields nothing.
        QTest::newRow("one line without header is a header")
            << QStringLiteral("node 4242 dev 23u IPv4 0x1 0t0 TCP *:3000 (LISTEN)\n") << QString();
        // One pid on one port over IPv4 and IPv6 is deduplicated by pid and port.
        QTest::newRow("IPv4 and IPv6 of one server count once")
            << header + QStringLiteral("node 4242 dev 23u IPv4 0x1 0t0 TCP *:5173 (LISTEN)\n"
                                       "node 4242 dev 24u IPv6 0x2 0t0 TCP *:5173 (LISTEN)\n")
            << QStringLiteral("node/4242/5173");
        // Within port 3000, pid 77 sorts before pid 900 even though it comes second in the input.
        QTest::newRow("two processes on one port, lower pid first")
            << header + QStringLiteral("node 900 dev 23u IPv4 0x1 0t0 TCP *:3000 (LISTEN)\n"
                                       "ruby 77 dev 23u IPv6 0x2 0t0 TCP [::1]:3000 (LISTEN)\n")
            << QStringLiteral("ruby/77/3000 node/900/3000");
        // Input order 6379, 5432, 8000 comes out as 5432, 6379, 8000.
        QTest::newRow("sorted by port") << header + QStringLiteral(
                                                        "redis-ser 10 dev 6u IPv4 0x1 0t0 TCP 127.0.0.1:6379 (LISTEN)\n"
                                                        "postgres 20 dev 7u IPv6 0x2 0t0 TCP [::1]:5432 (LISTEN)\n"
                                                        "python3 5 dev 3u IPv4 0x3 0t0 TCP *:8000 (LISTEN)\n")
                                        << QStringLiteral("postgres/20/5432 redis-ser/10/6379 python3/5/8000");
        // The colons inside the bracketed IPv6 address do not disturb the port: "[::1]:8080" still
        // gives 8080.
        QTest::newRow("IPv6 bracket address")
            << header + QStringLiteral("java 31 u 9u IPv6 0x9 0t0 TCP [::1]:8080 (LISTEN)\n")
            << QStringLiteral("java/31/8080");
        // Fields split on any run of whitespace, tabs included.
        QTest::newRow("tabs and runs of blanks")
            << header + QStringLiteral("ollama\t\t 812 \tu  5u IPv4 0x9 0t0 TCP  127.0.0.1:11434\t(LISTEN)\n")
            << QStringLiteral("ollama/812/11434");
        // The skipped lines, in order, have a non-numeric pid, a name without a colon, an empty
        // port, a textual port, the untracked port 5500, one field only, and nothing. None of them
        // stops the parse, so the last line is still kept.
        QTest::newRow("lines that do not fit are skipped")
            << header + QStringLiteral("bad abc u 9u IPv4 0x9 0t0 TCP *:3000 (LISTEN)\n"
                                       "nocolon 11 u 9u IPv4 0x9 0t0 TCP localhost (LISTEN)\n"
                                       "emptyport 12 u 9u IPv4 0x9 0t0 TCP *: (LISTEN)\n"
                                       "textport 13 u 9u IPv4 0x9 0t0 TCP *:http (LISTEN)\n"
                                       "untracked 14 u 9u IPv4 0x9 0t0 TCP *:5500 (LISTEN)\n"
                                       "lonely\n"
                                       "\n"
                                       "good 15 u 9u IPv4 0x9 0t0 TCP *:4200 (LISTEN)\n")
            << QStringLiteral("good/15/4200");
    }
    void parsesLsofOutput()
    {
        QFETCH(QString, output);
        QFETCH(QString, expected);
        // Parses against the real tracked set, so these rows rely on 3000, 4200, 5173 and the
        // others being tracked and on 5500 not being tracked.
        QCOMPARE(describeServers(LocalhostTrackerState::parseLsofOutput(output, LocalhostTrackerState::trackedPorts())),
                 expected);
    }

    void noAllowedPortsKeepsNothing()
    {
        const QString output = header + QStringLiteral("node 4242 dev 23u IPv4 0x1 0t0 TCP *:3000 (LISTEN)\n");
        // An empty allowed set drops every line, even one on a port that trackedPorts includes.
        QVERIFY(LocalhostTrackerState::parseLsofOutput(output, {}).isEmpty());
    }

    void serverIdentityAndPorts()
    {
        // The id is "pid-port", so two processes on one port, or one process on two ports, get
        // distinct ids.
        QCOMPARE((LocalhostServer{3000, 4242, QStringLiteral("node")}).id(), QStringLiteral("4242-3000"));
        // Of the 19 tracked ports exactly four are database ports, and 3306 is not one.
        QCOMPARE(LocalhostTrackerState::trackedPorts().size(), 19);
        QList<qint64> databases;
        for (qint64 port : LocalhostTrackerState::trackedPorts()) {
            if (LocalhostTrackerState::isDatabasePort(port))
                databases.append(port);
        }
        std::sort(databases.begin(), databases.end());
        QCOMPARE(databases, (QList<qint64>{5432, 6379, 11434, 27017}));
        QVERIFY(!LocalhostTrackerState::isDatabasePort(3306));
    }

    // A fake lsof answers each scan; `servers` and `lastError` are what the state then holds.
    void refreshOutcome_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("servers");
        QTest::addColumn<QString>("lastError");

        // The header here is single-spaced, unlike the header constant, so the parse does not
        // depend on lsof's column widths.
        QTest::newRow("exit 0 parses") << QStringLiteral("printf 'COMMAND PID USER FD TYPE DEVICE SIZE/OFF NODE NAME\\n"
                                                         "node 4242 me 23u IPv4 0x1 0t0 TCP *:3000 (LISTEN)\\n'")
                                       << QStringLiteral("node/4242/3000") << QString();
        // Exit status 1 with no output counts as an empty success with no error.
        QTest::newRow("exit 1 with nothing is an empty success") << QStringLiteral("exit 1") << QString() << QString();
        // Any other status sets the error text to stderr with the surrounding blanks and newlines
        // trimmed.
        QTest::newRow("other exit shows trimmed stderr")
            << QStringLiteral("printf '\\n  lsof: WARNING: can not stat /proc  \\n' >&2; exit 2") << QString()
            << QStringLiteral("lsof: WARNING: can not stat /proc");
        // When trimmed stderr is empty, the message names the exit status instead.
        QTest::newRow("other exit with empty stderr names the status")
            << QStringLiteral("printf ' \\n' >&2; exit 3") << QString() << QStringLiteral("lsof failed (exit 3).");
    }
    void refreshOutcome()
    {
        QFETCH(QString, script);
        QFETCH(QString, servers);
        QFETCH(QString, lastError);
        // The script logs its arguments before running the row's script, and the log check pins
        // the exact flags: numeric hosts and ports, TCP only, listening sockets only.
        FakeExecutable lsof(QStringLiteral("echo \"$@\" >> \"$FAKE_LOG\"\n") + script, QStringLiteral("lsof"));
        lsof.installAs(ToolPaths::Tool::Lsof);
        LocalhostTrackerState state(true);
        // A stale list must not survive a failed scan.
        state.setPresented(true);

        const LaunchRecorder launches;
        // startTask returns a handle whose finished flag and value the test polls.
        const auto run = startTask(state.refresh());
        QTRY_VERIFY_WITH_TIMEOUT(run->finished, hangLimitMs);
        QCOMPARE(lsof.log(), QStringLiteral("-nP -iTCP -sTCP:LISTEN\n"));
        // LaunchRecorder captures the timeout each launch was given; lsof gets 10 seconds.
        QCOMPARE(launches.timeoutOf(QStringLiteral("lsof")), std::chrono::milliseconds(10s));
        QCOMPARE(describeServers(state.servers()), servers);
        QCOMPARE(state.lastErrorText(), lastError);
        // lastError holds a value exactly when the text is non-empty, as every row checks.
        QCOMPARE(state.lastError().has_value(), !lastError.isEmpty());
        QVERIFY(!state.isLoading());
    }

    void failedScanClearsTheListAndKeepsTheRunnerMessage()
    {
        // The one-letter first line takes the header slot, so this first scan lists a single
        // server.
        FakeExecutable lsof(QStringLiteral("printf 'H\\nnode 1 u 3u IPv4 0 0t0 TCP *:3000 (LISTEN)\\n'"),
                            QStringLiteral("lsof"));
        lsof.installAs(ToolPaths::Tool::Lsof);
        LocalhostTrackerState state(true);
        auto run = startTask(state.refresh());
        QTRY_VERIFY_WITH_TIMEOUT(run->finished, hangLimitMs);
        QCOMPARE(state.servers().size(), 1);

        // Points lsof at a path that does not exist, so the launch itself fails rather than lsof
        // exiting nonzero.
        ToolPaths::setPath(ToolPaths::Tool::Lsof, QDir::temp().filePath(QStringLiteral("no-such-lsof-here")));
        run = startTask(state.refresh());
        QTRY_VERIFY_WITH_TIMEOUT(run->finished, hangLimitMs);
        // The failed launch empties the list left by the earlier scan, and the error text carries
        // the launcher's message, which names the missing path.
        QVERIFY(state.servers().isEmpty());
        QVERIFY2(state.lastErrorText().contains(QStringLiteral("no-such-lsof-here")),
                 qPrintable(state.lastErrorText()));
    }

    // A newer opening or a closed panel cancels the scan: lsof is ended and nothing
    // is shown for it, neither an error nor a changed list.
    void aCancelledScanEndsLsof()
    {
        // The script logs its own pid and then execs sleep, so the logged pid is the very process
        // that must end when the scan is cancelled.
        FakeExecutable lsof(QStringLiteral("echo \"child $$\" >> \"$FAKE_LOG\"\nexec sleep 1000\n"),
                            QStringLiteral("lsof"));
        lsof.installAs(ToolPaths::Tool::Lsof);
        LocalhostTrackerState state(true);
        CancellationSource source;
        const auto run = startTask(state.refresh(source.token()));
        QTRY_VERIFY_WITH_TIMEOUT(lsof.log().startsWith(QStringLiteral("child ")), hangLimitMs);
        // The log reads "child <pid>\n". Section 1 by space gives "<pid>\n", which is trimmed and
        // converted to a number.
        const qint64 pid = lsof.log().section(QLatin1Char(' '), 1).trimmed().toLongLong();
        QVERIFY(pid > 0);
        QVERIFY(state.isLoading());

        source.cancel();
        QTRY_VERIFY_WITH_TIMEOUT(run->finished, hangLimitMs);
        // A cancelled refresh still completes with a true value rather than failing.
        QVERIFY(run->value);
        QVERIFY(!state.isLoading());
        QCOMPARE(state.lastError(), std::nullopt);
        // Signal 0 only probes for existence. The process counts as ended once kill fails or the
        // process sits as a zombie that has not been reaped.
        QTRY_VERIFY_WITH_TIMEOUT(::kill(pid_t(pid), 0) != 0 || isZombie(pid), hangLimitMs);
    }
    // The panel closes and opens again while its scan still runs: the closing cancels that
    // scan, and the new opening's refresh, asked for meanwhile, still gets a scan of its
    // own once the cancelled one has ended, under the new opening's token.
    void aScanAskedWhileACancelledOneEndsStillRuns_data()
    {
        // askerCancels picks whether the second opening also cancels its own queued scan.
        QTest::addColumn<bool>("askerCancels");
        QTest::newRow("the follow-up lists") << false;
        QTest::newRow("the asker cancels the follow-up") << true;
    }
    void aScanAskedWhileACancelledOneEndsStillRuns()
    {
        QFETCH(bool, askerCancels);
        // The first run is held open; a later one answers, or is held open too when the
        // asker is to cancel it.
        FakeExecutable lsof(QStringLiteral("echo \"child $$\" >> \"$FAKE_LOG\"\n"
                                           "[ \"$(grep -c child \"$FAKE_LOG\")\" -gt %1 ] || exec sleep 1000\n"
                                           "printf '%2node 4242 me 23u IPv4 0x1 0t0 TCP *:5173 (LISTEN)\\n'\n")
                                .arg(askerCancels ? 2 : 1)
                                .arg(header),
                            QStringLiteral("lsof"));
        // The script counts its runs from the "child" lines in the log. Without askerCancels the
        // first run sleeps and the second prints one server; with it, the first two runs both
        // sleep.
        lsof.installAs(ToolPaths::Tool::Lsof);
        // Counts lsof launches so far.
        const auto runs = [&lsof] { return lsof.log().count(QStringLiteral("child ")); };
        LocalhostTrackerState state(true);
        // Presented is set before the first refresh.
        state.setPresented(true);

        CancellationSource firstOpening;
        const auto first = startTask(state.refresh(firstOpening.token()));
        QTRY_VERIFY_WITH_TIMEOUT(runs() == 1, hangLimitMs);
        firstOpening.cancel();
        CancellationSource secondOpening;
        // A refresh asked for while a scan runs does not start its own task work; its scan happens
        // later, inside the running one.
        const auto second = startTask(state.refresh(secondOpening.token()));
        // Asked while a scan runs, it returns at once.
        QVERIFY(second->finished);

        // The queued scan launches only after the cancelled first lsof has ended.
        QTRY_VERIFY_WITH_TIMEOUT(runs() == 2, hangLimitMs);
        if (askerCancels) {
            QVERIFY(state.isLoading());
            secondOpening.cancel();
            // The first task finishes only when the queued scan has ended, so waiting on it covers
            // the follow-up too.
            QTRY_VERIFY_WITH_TIMEOUT(first->finished, hangLimitMs);
            // The cancelled follow-up leaves the list as it was, empty.
            QCOMPARE(describeServers(state.servers()), QString());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(first->finished, hangLimitMs);
            QCOMPARE(describeServers(state.servers()), QStringLiteral("node/4242/5173"));
        }
        QVERIFY(!state.isLoading());
        QCOMPARE(state.lastError(), std::nullopt);
        // Two launches only: the queued request added one scan, not more.
        QCOMPARE(runs(), 2);
    }

    void missingToolGivesTheFixedMessage()
    {
        // With false passed in, refresh launches nothing. It sets the fixed message and never
        // changes isLoading.
        LocalhostTrackerState state(false);
        QSignalSpy loading(&state, &LocalhostTrackerState::isLoadingChanged);
        const auto run = startTask(state.refresh());
        QTRY_VERIFY_WITH_TIMEOUT(run->finished, hangLimitMs);
        QCOMPARE(state.lastErrorText(), QStringLiteral("lsof is not available on this computer."));
        QVERIFY(state.servers().isEmpty());
        // No loading signal at all, so a view would never show a scanning state for this case.
        QCOMPARE(loading.count(), 0);
    }

    // The switch shows and scans when hidden, and hides without scanning when shown. A
    // scan asked for while one runs does not start beside it: it runs once that one ends.
    void tileTogglesTheTracker()
    {
        // The script logs "run", waits until a file named go appears beside it, and then prints
        // two servers, which lets the test hold the scan open.
        FakeExecutable lsof(QStringLiteral("echo run >> \"$FAKE_LOG\"\n"
                                           "while [ ! -f \"$(dirname \"$0\")/go\" ]; do sleep 0.02; done\n"
                                           "printf 'H\\nnode 1 u 3u IPv4 0 0t0 TCP *:3000 (LISTEN)\\n"
                                           "vite 2 u 3u IPv4 0 0t0 TCP *:5173 (LISTEN)\\n'"),
                            QStringLiteral("lsof"));
        lsof.installAs(ToolPaths::Tool::Lsof);
        LocalhostTrackerState state(true);
        LocalhostTrackerSwitch tile(state);
        // Counts subtitle changes, which must include at least the scanning text and the server
        // count.
        QSignalSpy subtitles(&tile, &SwitchToggle::subtitleChanged);
        QCOMPARE(tile.id(), SwitchID::localhostTracker);
        QCOMPARE(tile.kind(), SwitchKind::action);
        // Before anything is shown, the subtitle is the tile's idle text.
        QCOMPARE(tile.subtitle(), std::optional(QStringLiteral("Dev servers")));

        // While hidden, setOn shows the tracker and scans; the task stays unfinished until that
        // scan ends.
        const auto show = startTask(tile.setOn(true));
        QTRY_COMPARE(state.subtitle(), QStringLiteral("Scanning..."));
        QTRY_COMPARE(lsof.log(), QStringLiteral("run\n"));
        // Asked for while the held scan runs, this refresh finishes at once, and show stays open
        // to carry the queued scan.
        const auto second = startTask(state.refresh());
        QVERIFY(second->finished);
        QVERIFY(!show->finished);

        QFile go(QDir(lsof.folder()).filePath(QStringLiteral("go")));
        QVERIFY(go.open(QIODevice::WriteOnly));
        go.close();
        QTRY_VERIFY_WITH_TIMEOUT(show->finished, hangLimitMs);
        QVERIFY2(show->value, show->errorText().constData());
        // The second run is the queued scan, started only after the first ended.
        QCOMPARE(lsof.log(), QStringLiteral("run\nrun\n"));
        QCOMPARE(tile.subtitle(), std::optional(QStringLiteral("2 servers")));
        QVERIFY(subtitles.count() >= 3);
        // readIsOn reports true while the tracker is shown.
        const auto on = startTask(tile.readIsOn());
        QTRY_VERIFY(on->finished);
        QCOMPARE(on->value, std::optional(true));

        // While shown, setOn hides whatever value it is given and runs no scan, as the unchanged
        // log shows.
        const auto hide = startTask(tile.setOn(true));
        QTRY_VERIFY_WITH_TIMEOUT(hide->finished, hangLimitMs);
        QVERIFY(!state.isPresented());
        QCOMPARE(lsof.log(), QStringLiteral("run\nrun\n"));
        QCOMPARE(tile.subtitle(), std::optional(QStringLiteral("Dev servers")));

        // Presented is set directly, without a scan, so setOn(false) is checked to hide without
        // launching lsof.
        state.setPresented(true);
        const auto off = startTask(tile.setOn(false));
        QTRY_VERIFY_WITH_TIMEOUT(off->finished, hangLimitMs);
        QVERIFY(!state.isPresented());
        QCOMPARE(lsof.log(), QStringLiteral("run\nrun\n"));
    }

    void subtitleCounts_data()
    {
        QTest::addColumn<QString>("lines");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("summary");
        QTest::newRow("none") << QString() << QStringLiteral("No servers") << QStringLiteral("No local servers");
        // The lines hold backslash-n sequences that printf turns into newlines, and the script's
        // "H" line fills the header slot.
        QTest::newRow("one") << QStringLiteral("a 1 u 3u IPv4 0 0t0 TCP *:3000 (LISTEN)\\n")
                             << QStringLiteral("1 server") << QStringLiteral("1 local server");
        QTest::newRow("three") << QStringLiteral("a 1 u 3u IPv4 0 0t0 TCP *:3000 (LISTEN)\\n"
                                                 "b 2 u 3u IPv4 0 0t0 TCP *:5173 (LISTEN)\\n"
                                                 "c 3 u 3u IPv4 0 0t0 TCP *:8080 (LISTEN)\\n")
                               << QStringLiteral("3 servers") << QStringLiteral("3 local servers");
    }
    void subtitleCounts()
    {
        QFETCH(QString, lines);
        QFETCH(QString, subtitle);
        QFETCH(QString, summary);
        FakeExecutable lsof(QStringLiteral("printf 'H\\n%1'").arg(lines), QStringLiteral("lsof"));
        lsof.installAs(ToolPaths::Tool::Lsof);
        LocalhostTrackerState state(true);
        QSignalSpy summaries(&state, &LocalhostTrackerState::summaryChanged);
        // toggle shows the tracker and starts a scan; isLoading is already true when startTask
        // returns.
        const auto run = startTask(state.toggle());
        // A first scan with nothing listed yet.
        QVERIFY(state.isLoading());
        QCOMPARE(state.summary(), QStringLiteral("Scanning\u2026"));
        QTRY_VERIFY_WITH_TIMEOUT(run->finished, hangLimitMs);
        QCOMPARE(state.subtitle(), subtitle);
        QCOMPARE(state.summary(), summary);
        QCOMPARE(state.hasServers(), !lines.isEmpty());
        // Exactly two summary changes: to the scanning text, then to the count.
        QCOMPARE(summaries.count(), 2);

        // A rescan keeps counting the servers already listed.
        const auto again = startTask(state.refresh());
        // During a rescan the summary keeps the count when servers are already listed; only an
        // empty list shows the scanning text.
        QCOMPARE(state.summary(), lines.isEmpty() ? QStringLiteral("Scanning\u2026") : summary);
        QTRY_VERIFY_WITH_TIMEOUT(again->finished, hangLimitMs);
        QCOMPARE(state.summary(), summary);
    }

    void opensAndCopiesTheAddress()
    {
        // The desktop's URL handler, given the address.
        FakeLauncher xdgOpen(QStringLiteral("xdg-open"), 0);
        // The fake launcher records the arguments it receives.
        xdgOpen.installAs(ToolPaths::Tool::XdgOpen);
        LocalhostTrackerState state(true);
        const LocalhostServer server{5173, 4242, QStringLiteral("node")};

        state.open(server);
        QTRY_COMPARE(xdgOpen.arguments(), QStringList{QStringLiteral("http://localhost:5173")});

        // The clipboard is first set to other text, so the final check proves copyURL wrote the
        // address.
        QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
        state.copyURL(server);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("http://localhost:5173"));
    }

    // The real lsof finds a socket this test listens on.
    void realScanFindsAListeningSocket()
    {
        QTcpServer listener;
        // The listener lives for the whole test, so the scan sees the socket.
        const quint16 port = listenOnAFreeTrackedPort(listener);
        if (port == 0)
            QSKIP("every tracked port is taken on this machine");
        LocalhostTrackerState state(true);

        const auto run = startTask(state.refresh());
        QTRY_VERIFY_WITH_TIMEOUT(run->finished, hangLimitMs);
        QVERIFY2(!state.lastError(), qPrintable(state.lastErrorText()));
        // The command is left empty and matching uses only port and pid.
        const LocalhostServer expected{port, QCoreApplication::applicationPid(), QString()};
        const auto found =
            std::find_if(state.servers().cbegin(), state.servers().cend(),
                         [&](const LocalhostServer &s) { return s.port == expected.port && s.pid == expected.pid; });
        QVERIFY2(found != state.servers().cend(), qPrintable(describeServers(state.servers())));
    }

    // A scan asked for while another runs, right after a server started listening: the
    // running scan's lsof ran before the server listened, so its list alone would miss
    // it. The list shown in the end is a scan's that began after the request.
    void aScanAskedDuringAnotherListsAServerStartedMeanwhile()
    {
        // This probe only decides whether to skip; the port actually used is chosen later by
        // listening.
        if (freeTrackedPort() == 0)
            QSKIP("every tracked port is taken on this machine");
        // The real lsof, whose first run answers only once a "go" file appears: it has
        // looked at the sockets before the server below listens.
        FakeExecutable lsof(QStringLiteral("here=\"$(dirname \"$0\")\"\n"
                                           "out=\"$(/usr/bin/lsof \"$@\")\"; code=$?\n"
                                           "if [ ! -f \"$here/ran\" ]; then\n"
                                           "  : > \"$here/ran\"\n"
                                           "  while [ ! -f \"$here/go\" ]; do sleep 0.02; done\n"
                                           "fi\n"
                                           "printf '%s\\n' \"$out\"\n"
                                           "exit $code\n"),
                            QStringLiteral("lsof"));
        // The wrapper captures the real lsof output first. On its first run only, it then writes
        // "ran" and waits for "go", so the first scan's list predates the listener below. Later
        // runs answer straight away.
        lsof.installAs(ToolPaths::Tool::Lsof);
        const QDir folder(lsof.folder());
        LocalhostTrackerState state(true);

        const auto first = startTask(state.refresh());
        // Once "ran" exists, the first lsof has finished looking at the sockets.
        QTRY_VERIFY_WITH_TIMEOUT(folder.exists(QStringLiteral("ran")), hangLimitMs);
        QVERIFY(state.isLoading());

        QTcpServer listener;
        // Listening starts only now, after the first scan has looked; the scan request that
        // follows lands while that scan still runs.
        const quint16 port = listenOnAFreeTrackedPort(listener);
        QVERIFY(port != 0);
        // The view's "Scan Localhost" while the first scan still runs.
        state.scan();
        QFile go(folder.filePath(QStringLiteral("go")));
        QVERIFY(go.open(QIODevice::WriteOnly));
        go.close();

        // The first task ending does not mean the requested scan has ended, so isLoading is
        // awaited separately.
        QTRY_VERIFY_WITH_TIMEOUT(first->finished, hangLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!state.isLoading(), hangLimitMs);
        QVERIFY2(!state.lastError(), qPrintable(state.lastErrorText()));
        const qint64 pid = QCoreApplication::applicationPid();
        // The socket appears only in a scan that began after the request, so finding it proves the
        // requested scan ran and its list was the one kept.
        const bool listed = std::any_of(state.servers().cbegin(), state.servers().cend(),
                                        [&](const LocalhostServer &s) { return s.port == port && s.pid == pid; });
        QVERIFY2(listed, qPrintable(describeServers(state.servers())));
    }

    // Stopping a server the test started: the real lsof confirms it, /bin/kill ends it,
    // and the rescan no longer lists it.
    void stopsAListeningChild()
    {
        // The child binds this port itself, and the skip happens before any process starts.
        const quint16 port = freeTrackedPort();
        if (port == 0)
            QSKIP("every tracked port is taken on this machine");
        QProcess child;
        child.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-u"), QStringLiteral("-c"),
                                                         QStringLiteral("import socket, sys, time\n"
                                                                        "s = socket.socket()\n"
                                                                        "s.bind(('127.0.0.1', int(sys.argv[1])))\n"
                                                                        "s.listen()\n"
                                                                        "print('ready')\n"
                                                                        "time.sleep(600)\n"),
                                                         QString::number(port)});
        // The scope guard kills and reaps the child on every exit from the test, including a
        // failed check.
        QVERIFY(child.waitForStarted());
        const auto stop = qScopeGuard([&child] {
            child.kill();
            child.waitForFinished();
        });
        QByteArray output;
        // The child prints "ready" after listen, and -u keeps that output unbuffered so it arrives
        // at once.
        connect(&child, &QProcess::readyReadStandardOutput, this, [&] { output += child.readAllStandardOutput(); });
        QTRY_VERIFY_WITH_TIMEOUT(output.contains("ready"), hangLimitMs);

        LocalhostTrackerState state(true);
        auto run = startTask(state.refresh());
        QTRY_VERIFY_WITH_TIMEOUT(run->finished, hangLimitMs);
        // Compared as a whole value, so the listed command must be "python3" as well as the pid
        // and port matching.
        const LocalhostServer server{port, child.processId(), QStringLiteral("python3")};
        QVERIFY2(state.servers().contains(server), qPrintable(describeServers(state.servers())));

        // kill rechecks with a fresh scan, signals the pid, and then rescans, so the list read
        // afterwards no longer holds the server.
        run = startTask(state.kill(server));
        QTRY_VERIFY_WITH_TIMEOUT(run->finished, hangLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(child.state(), QProcess::NotRunning, hangLimitMs);
        QCOMPARE(child.exitStatus(), QProcess::CrashExit); // ended by SIGTERM
        QVERIFY2(!state.servers().contains(server), qPrintable(describeServers(state.servers())));
    }

    // A pid that does not listen on the server's port (it ended and the number was
    // reused) is never signalled; the list is still rescanned.
    void neverSignalsAPidThatNoLongerListens()
    {
        const quint16 port = freeTrackedPort();
        if (port == 0)
            QSKIP("every tracked port is taken on this machine");
        // The bystander is a live process that listens on no port.
        QProcess bystander;
        bystander.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral("-c"), QStringLiteral("import time; time.sleep(600)")});
        QVERIFY(bystander.waitForStarted());
        const auto stop = qScopeGuard([&bystander] {
            bystander.kill();
            bystander.waitForFinished();
        });
        // Logs its arguments before passing them to /bin/kill, so an empty log proves no signal
        // was sent.
        FakeExecutable kill(QStringLiteral("echo \"$@\" >> \"$FAKE_LOG\"; exec /bin/kill \"$@\""),
                            QStringLiteral("kill"));
        kill.installAs(ToolPaths::Tool::Kill);
        LocalhostTrackerState state(true);
        QSignalSpy scans(&state, &LocalhostTrackerState::isLoadingChanged);

        // The pid is alive but not listed on the port by lsof, so kill must refuse it.
        const auto run = startTask(state.kill(LocalhostServer{port, bystander.processId(), QStringLiteral("python3")}));
        QTRY_VERIFY_WITH_TIMEOUT(run->finished, hangLimitMs);
        QCOMPARE(kill.log(), QString());
        QCOMPARE(bystander.state(), QProcess::Running);
        // Two loading changes, on and then off, for the rescan after the refusal.
        QCOMPARE(scans.count(), 2); // the rescan ran
    }

    void refusesPidsThatAreNotOneProcess_data()
    {
        // For kill, 1 is init, 0 is the caller's process group and -1 is every process the caller
        // may signal; none is a single server.
        QTest::addColumn<qint64>("pid");
        QTest::newRow("init") << qint64(1);
        QTest::newRow("own group") << qint64(0);
        QTest::newRow("every process") << qint64(-1);
    }
    void refusesPidsThatAreNotOneProcess()
    {
        QFETCH(qint64, pid);
        // This kill only logs, so a failing row signals nothing real.
        FakeExecutable kill(QStringLiteral("echo \"$@\" >> \"$FAKE_LOG\""), QStringLiteral("kill"));
        kill.installAs(ToolPaths::Tool::Kill);
        // Even an lsof that claims the pid listens must not get it signalled.
        FakeExecutable lsof(QStringLiteral("echo \"$@\" >> \"$FAKE_LOG\"\n"
                                           "printf 'H\\nlaunchd %1 root 3u IPv4 0 0t0 TCP *:3000 (LISTEN)\\n'")
                                .arg(pid),
                            QStringLiteral("lsof"));
        lsof.installAs(ToolPaths::Tool::Lsof);
        LocalhostTrackerState state(true);

        const auto run = startTask(state.kill(LocalhostServer{3000, pid, QStringLiteral("launchd")}));
        QTRY_VERIFY_WITH_TIMEOUT(run->finished, hangLimitMs);
        QCOMPARE(kill.log(), QString());
        // lsof ran once, yet kill stayed silent: these pids are refused even when lsof lists them
        // as listening.
        QCOMPARE(lsof.log(), QStringLiteral("-nP -iTCP -sTCP:LISTEN\n"));
    }
};

// The class is declared inside this .cpp, so its moc output is included after it.
VARNELO_TEST_MAIN(TestLocalhostTracker)
#include "tst_localhosttracker.moc"
