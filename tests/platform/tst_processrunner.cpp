#include "platform/ChildRegistry.h"
#include "platform/ChildSpawn.h"
#include "platform/ProcessRunner.h"
#include "support/FakeExecutable.h"
#include "support/LaunchRecorder.h"
#include "support/ProcessState.h"
#include "support/TaskOutcome.h"
#include "support/TestMain.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <csignal>
#include <ctime>

#include <sys/wait.h>

using namespace std::chrono_literals;
using Environment = std::optional<QMap<QString, QString>>;
Q_DECLARE_METATYPE(Environment)

namespace {

// Limits for runs that are meant to end by themselves: long enough never to pass.
constexpr auto generousLimit = 60s;
// How long a test waits for a run before calling it hung.
constexpr int hangLimitMs = 20000;

std::shared_ptr<TaskOutcome<ProcessResult>> start(const QString &launchPath, const QStringList &arguments = {},
                                                  Environment environment = std::nullopt,
                                                  std::chrono::milliseconds timeout = generousLimit,
                                                  CancellationToken cancellation = {})
{
    return startTask(ProcessRunner::run(launchPath, arguments, std::move(environment), timeout, cancellation));
}

// Running, not merely an unreaped zombie waiting for whoever adopted it.
bool isRunning(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0 || close + 2 >= line.size())
        return false;
    const char state = line.at(close + 2);
    return state != 'Z' && state != 'X';
}

// The number a fake logged on a line "<label> <pid>".
qint64 loggedPid(const FakeExecutable &fake, const QString &label)
{
    const QRegularExpression pattern(QStringLiteral("^%1 (\\d+)$").arg(label), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = pattern.match(fake.log());
    return match.hasMatch() ? match.captured(1).toLongLong() : 0;
}

std::chrono::milliseconds bootTimeNow()
{
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::seconds(now.tv_sec) +
                                                                 std::chrono::nanoseconds(now.tv_nsec));
}

} // namespace

class TestProcessRunner : public QObject
{
    Q_OBJECT

private:
    // Processes a fake started in the background: left behind on purpose, or by a
    // failed check. Whatever still runs of them is ended after each test.
    QList<qint64> m_leftovers;

    qint64 grandchildOf(const FakeExecutable &fake)
    {
        const qint64 pid = loggedPid(fake, QStringLiteral("grandchild"));
        if (pid > 0)
            m_leftovers.append(pid);
        return pid;
    }

private Q_SLOTS:
    void initTestCase() { qputenv("VARNELO_PROBE", "inherited value"); }

    void cleanup()
    {
        for (const qint64 pid : std::as_const(m_leftovers)) {
            if (isRunning(pid))
                ::kill(static_cast<pid_t>(pid), SIGKILL);
        }
        m_leftovers.clear();
    }

    void exitStatusAndOutputsAreReportedNotThrown_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        // An empty script runs /bin/false itself.
        QTest::newRow("/bin/false") << QString() << 1 << ""
                                    << "";
        QTest::newRow("non-zero exit with output") << "printf 'out'; printf 'err' >&2; exit 3" << 3 << "out"
                                                   << "err";
        QTest::newRow("ended by a signal") << "printf 'partial'; kill -KILL $$" << 9 << "partial"
                                           << "";
        QTest::newRow("invalid UTF-8 empties only its stream")
            << "printf '\\377\\376ab'; printf 'grüße\\n' >&2" << 0 << ""
            << "grüße\n";
    }
    void exitStatusAndOutputsAreReportedNotThrown()
    {
        QFETCH(QString, script);
        std::optional<FakeExecutable> fake;
        if (!script.isEmpty())
            fake.emplace(script);
        const auto run = start(fake ? fake->path() : QStringLiteral("/bin/false"));
        QTRY_VERIFY_WITH_TIMEOUT(run->finished, hangLimitMs);
        QVERIFY2(run->value, run->errorText().constData());
        QTEST(run->value->exitCode, "exitCode");
        QTEST(run->value->stdout, "out");
        QTEST(run->value->stderr, "err");
    }

    void argumentsReachTheChildAsGivenWithoutAShell()
    {
        FakeExecutable fake(QStringLiteral("for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done"));
        const QStringList arguments{QStringLiteral("two words"), QStringLiteral("$HOME"),
                                    QStringLiteral("; echo injected"), QString(), QStringLiteral("*")};
        const auto run = start(fake.path(), arguments);
        QTRY_VERIFY_WITH_TIMEOUT(run->finished, hangLimitMs);
        QVERIFY2(run->value, run->errorText().constData());
        QCOMPARE(run->value->stdout, QStringLiteral("[two words]\n[$HOME]\n[; echo injected]\n[]\n[*]\n"));
    }

    void readingStandardInputEndsAtOnce()
    {
        FakeExecutable fake(QStringLiteral("cat; echo done"));
        const auto run = start(fake.path());
        QTRY_VERIFY_WITH_TIMEOUT(run->finished, hangLimitMs);
        QVERIFY2(run->value, run->errorText().constData());
        QCOMPARE(run->value->stdout, QStringLiteral("done\n"));
    }

    // Chunks alternate between the streams, so a runner that reads one stream to
    // its end before the other blocks the child on the full pipe, either way round.
    void largeOutputOnBothStreamsArrivesWhole()
    {
        FakeExecutable fake(QStringLiteral("i=0\n"
                                           "while [ $i -lt 16 ]; do\n"
                                           "  head -c 65536 /dev/zero | tr '\\0' o\n"
                                           "  head -c 65536 /dev/zero | tr '\\0' e >&2\n"
                                           "  i=$((i + 1))\n"
                                           "done\n"));
        const auto run = start(fake.path());
        QTRY_VERIFY_WITH_TIMEOUT(run->finished, hangLimitMs);
        QVERIFY2(run->value, run->errorText().constData());
        QCOMPARE(run->value->exitCode, 0);
        QCOMPARE(run->value->stdout.size(), 1024 * 1024);
        QCOMPARE(run->value->stderr.size(), 1024 * 1024);
        QCOMPARE(run->value->stdout, QString(1024 * 1024, QLatin1Char('o')));
        QCOMPARE(run->value->stderr, QString(1024 * 1024, QLatin1Char('e')));
    }

    void environmentIsExactlyTheGivenMapOrInherited_data()
    {
        QTest::addColumn<Environment>("environment");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("exact");
        QTest::newRow("empty map") << Environment(QMap<QString, QString>()) << "" << true;
        QTest::newRow("given map") << Environment(
                                          QMap<QString, QString>{{QStringLiteral("A"), QStringLiteral("1")},
                                                                 {QStringLiteral("B"), QStringLiteral("two words")}})
                                   << "A=1\nB=two words\n"
                                   << true;
        QTest::newRow("none inherits") << Environment() << "VARNELO_PROBE=inherited value\n" << false;
    }
    void environmentIsExactlyTheGivenMapOrInherited()
    {
        QFETCH(Environment, environment);
        QFETCH(QString, expected);
        QFETCH(bool, exact);
        const auto run = start(QStringLiteral("/usr/bin/env"), {}, environment);
        QTRY_VERIFY_WITH_TIMEOUT(run->finished, hangLimitMs);
        QVERIFY2(run->value, run->errorText().constData());
        if (exact)
            QCOMPARE(run->value->stdout, expected);
        else
            QVERIFY2(run->value->stdout.contains(expected), qPrintable(run->value->stdout));
    }

    void unstartableExecutableThrowsLaunchError_data()
    {
        QTest::addColumn<QString>("launchPath");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << "/nonexistent/folder/missing-tool"
                                 << "Couldn't start missing-tool: No such file or directory.";
        // A bare name is a path relative to the working directory, never a search-path lookup.
        QTest::newRow("bare name") << "true"
                                   << "Couldn't start true: No such file or directory.";
        QTest::newRow("not executable") << ""
                                        << "Couldn't start plain-file: Permission denied.";
    }
    void unstartableExecutableThrowsLaunchError()
    {
        QFETCH(QString, launchPath);
        QTemporaryDir folder;
        if (launchPath.isEmpty()) {
            launchPath = folder.filePath(QStringLiteral("plain-file"));
            QFile file(launchPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\necho ran\n");
        }
        const auto run = start(launchPath);
        QTRY_VERIFY_WITH_TIMEOUT(run->finished, hangLimitMs);
        const auto error = run->errorAs<ProcessRunner::LaunchError>();
        QVERIFY2(error, run->errorText().constData());
        QTEST(error->message(), "message");
        QCOMPARE(error->launchPath(), launchPath);
    }

    void timeoutMessageGivesWholeSeconds_data()
    {
        QTest::addColumn<QString>("launchPath");
        QTest::addColumn<qint64>("milliseconds");
        QTest::addColumn<QString>("message");
        QTest::newRow("osascript") << "/usr/bin/osascript" << qint64(60000)
                                   << "osascript didn't respond within 60 seconds.";
        QTest::newRow("fraction dropped")
            << "/usr/sbin/lsof" << qint64(1500) << "lsof didn't respond within 1 seconds.";
        QTest::newRow("under a second") << "/usr/bin/shortcuts" << qint64(999)
                                        << "shortcuts didn't respond within 0 seconds.";
    }
    void timeoutMessageGivesWholeSeconds()
    {
        QFETCH(QString, launchPath);
        QFETCH(qint64, milliseconds);
        QTEST(ProcessRunner::TimeoutError(launchPath, std::chrono::milliseconds(milliseconds)).message(), "message");
    }

    void childPastItsLimitGetsTermAndTheRunTimesOut()
    {
        FakeExecutable fake(QStringLiteral("trap 'echo TERM >> \"$FAKE_LOG\"; exit 143' TERM\n"
                                           "sleep 1000 &\n"
                                           "echo \"child $$\" >> \"$FAKE_LOG\"\n"
                                           "echo \"grandchild $!\" >> \"$FAKE_LOG\"\n"
                                           "wait\n"),
                            QStringLiteral("sleeper"));
        const auto run = start(fake.path(), {}, std::nullopt, 1500ms);
        QTRY_VERIFY_WITH_TIMEOUT(run->finished, hangLimitMs);

        const auto error = run->errorAs<ProcessRunner::TimeoutError>();
        QVERIFY2(error, run->errorText().constData());
        QCOMPARE(error->message(), QStringLiteral("sleeper didn't respond within 1 seconds."));
        QCOMPARE(error->launchPath(), fake.path());
        QCOMPARE(error->timeout(), 1500ms);
        QVERIFY(fake.log().contains(QLatin1String("TERM\n")));
        const qint64 child = loggedPid(fake, QStringLiteral("child"));
        const qint64 grandchild = grandchildOf(fake);
        QVERIFY(child > 0 && grandchild > 0);
        QVERIFY(!isRunning(child));
        // The whole group was asked to end, not only the child.
        QTRY_VERIFY(!isRunning(grandchild));
    }

    void childIgnoringTermIsKilledASecondLater()
    {
        // The ignored TERM is inherited by the grandchild, which holds the pipes too.
        FakeExecutable fake(QStringLiteral("trap '' TERM\n"
                                           "sleep 1000 &\n"
                                           "echo \"child $$\" >> \"$FAKE_LOG\"\n"
                                           "echo \"grandchild $!\" >> \"$FAKE_LOG\"\n"
                                           "wait\n"),
                            QStringLiteral("stubborn"));
        const std::chrono::milliseconds startedAt = bootTimeNow();
        const auto run = start(fake.path(), {}, std::nullopt, 1s);
        QTRY_VERIFY_WITH_TIMEOUT(run->finished, hangLimitMs);

        const auto error = run->errorAs<ProcessRunner::TimeoutError>();
        QVERIFY2(error, run->errorText().constData());
        QCOMPARE(error->message(), QStringLiteral("stubborn didn't respond within 1 seconds."));
        const qint64 child = loggedPid(fake, QStringLiteral("child"));
        const qint64 grandchild = grandchildOf(fake);
        QVERIFY(child > 0 && grandchild > 0);
        QVERIFY(!isRunning(child));
        QTRY_VERIFY(!isRunning(grandchild));
        // The limit and then the grace second, both counted on the clock the runner uses.
        QVERIFY(bootTimeNow() - startedAt >= 2s);
    }

    void grandchildHoldingThePipesDoesNotHangTheRun()
    {
        FakeExecutable fake(QStringLiteral("sleep 1000 &\n"
                                           "echo \"grandchild $!\" >> \"$FAKE_LOG\"\n"
                                           "echo done\n"));
        const auto run = start(fake.path());
        QTRY_VERIFY_WITH_TIMEOUT(grandchildOf(fake) > 0, hangLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(run->finished, hangLimitMs);
        QVERIFY2(run->value, run->errorText().constData());
        QCOMPARE(run->value->exitCode, 0);
        QCOMPARE(run->value->stdout, QStringLiteral("done\n"));
    }

    // A child that exits by itself takes along what it started and left in its group,
    // at SIGTERM or a grace later at SIGKILL, whether or not that still holds the pipes.
    // Only once that is settled is the child reaped: until then it stays a zombie, so its
    // id, which names the group, cannot be anyone else's.
    void whatAChildLeftRunningEndsWithIt_data()
    {
        QTest::addColumn<QString>("grandchild");
        QTest::addColumn<bool>("outlivesTerm");
        const QString detached = QStringLiteral("sleep 1000 </dev/null >/dev/null 2>&1 &\n");
        const QString holdingThePipes = QStringLiteral("sleep 1000 &\n");
        // The child waits until the trap is in place: a SIGTERM sent before it would end
        // the leftover that is meant to outlive it.
        const QString ignoringTerm =
            QStringLiteral("(trap '' TERM; : >\"$FAKE_LOG.ready\"; exec sleep 1000) </dev/null >/dev/null 2>&1 &\n"
                           "while [ ! -e \"$FAKE_LOG.ready\" ]; do sleep 0.01; done\n");
        QTest::newRow("detached from the pipes") << detached << false;
        QTest::newRow("holding the pipes") << holdingThePipes << false;
        QTest::newRow("ignoring SIGTERM") << ignoringTerm << true;
    }
    void whatAChildLeftRunningEndsWithIt()
    {
        QFETCH(QString, grandchild);
        QFETCH(bool, outlivesTerm);
        FakeExecutable fake(grandchild + QStringLiteral("echo \"child $$\" >> \"$FAKE_LOG\"\n"
                                                        "echo \"grandchild $!\" >> \"$FAKE_LOG\"\n"
                                                        "echo done\n"));
        const auto run = start(fake.path());
        QTRY_VERIFY_WITH_TIMEOUT(run->finished, hangLimitMs);
        QVERIFY2(run->value, run->errorText().constData());
        QCOMPARE(run->value->exitCode, 0);
        QCOMPARE(run->value->stdout, QStringLiteral("done\n"));
        const qint64 child = loggedPid(fake, QStringLiteral("child"));
        const qint64 started = grandchildOf(fake);
        QVERIFY(child > 0 && started > 0);
        // The grace has just begun: the child is still an unreaped zombie, and one that
        // ignores SIGTERM still runs beside it.
        QCOMPARE(ProcessState::of(child), 'Z');
        if (outlivesTerm)
            QVERIFY(isRunning(started));
        QTRY_VERIFY_WITH_TIMEOUT(!isRunning(started), hangLimitMs);
        QTRY_VERIFY(!QFile::exists(QStringLiteral("/proc/%1").arg(child)));
    }

    // A child something else reaped (a stray waitpid elsewhere in the process) has no
    // status to read, and its id may be anyone's by now: its group gets no signal at all,
    // and it is no longer listed for the quit steps.
    void aChildReapedElsewhereSignalsNothing()
    {
        FakeExecutable fake(QStringLiteral("%1 </dev/null >/dev/null 2>&1 &\n"
                                           "echo \"child $$\" >> \"$FAKE_LOG\"\n"
                                           "echo \"grandchild $!\" >> \"$FAKE_LOG\"\n"
                                           "while [ ! -e \"$FAKE_LOG.go\" ]; do sleep 0.02; done\n")
                                .arg(ProcessState::termBlockingSleep()));
        // Whatever earlier tests listed has been reaped by now.
        QTRY_COMPARE_WITH_TIMEOUT(ChildRegistry::count(), 0, hangLimitMs);
        const auto run = start(fake.path());
        QTRY_VERIFY_WITH_TIMEOUT(grandchildOf(fake) > 0, hangLimitMs);
        const auto child = pid_t(loggedPid(fake, QStringLiteral("child")));
        const qint64 left = grandchildOf(fake);
        QTRY_VERIFY_WITH_TIMEOUT(ProcessState::isTermBlockingSleep(left), hangLimitMs);

        QFile go(fake.logPath() + QStringLiteral(".go"));
        QVERIFY(go.open(QIODevice::WriteOnly));
        go.close();
        // Reaped here, before the runner's event loop hears of the exit.
        QCOMPARE(::waitpid(child, nullptr, 0), child);

        QTRY_VERIFY_WITH_TIMEOUT(run->finished, hangLimitMs);
        QVERIFY2(run->value, run->errorText().constData());
        QCOMPARE(run->value->exitCode, -1);
        QCOMPARE(ProcessState::pending(left) & ProcessState::bit(SIGTERM), quint64(0));
        QVERIFY(isRunning(left));
        QCOMPARE(ChildRegistry::count(), 0);
    }

    // Reaped elsewhere while its group's grace runs: when the grace ends the id may be
    // anyone's, so the group that outlived SIGTERM gets no SIGKILL either, and the child is
    // no longer listed.
    void aChildReapedDuringTheGraceGetsNoKill()
    {
        FakeExecutable fake(QStringLiteral("%1 </dev/null >/dev/null 2>&1 &\n"
                                           "echo \"grandchild $!\" >> \"$FAKE_LOG\"\n"
                                           "while [ ! -e \"$FAKE_LOG.go\" ]; do sleep 0.02; done\n")
                                .arg(ProcessState::termBlockingSleep()));
        // Whatever earlier tests listed has been reaped by now.
        QTRY_COMPARE_WITH_TIMEOUT(ChildRegistry::count(), 0, hangLimitMs);
        const SpawnedChild child = spawnChild(fake.path(), {}, std::nullopt, ChildInput::devNull);
        QTRY_VERIFY_WITH_TIMEOUT(grandchildOf(fake) > 0, hangLimitMs);
        const qint64 left = grandchildOf(fake);
        QTRY_VERIFY_WITH_TIMEOUT(ProcessState::isTermBlockingSleep(left), hangLimitMs);
        QFile go(fake.logPath() + QStringLiteral(".go"));
        QVERIFY(go.open(QIODevice::WriteOnly));
        go.close();
        QTRY_VERIFY_WITH_TIMEOUT(exitStatusOf(child.pid) == 0, hangLimitMs);

        endGroupAndReap(child.pid, 100ms);
        // The group got its SIGTERM while the child was ours to signal …
        QVERIFY(ProcessState::pending(left) & ProcessState::bit(SIGTERM));
        // … and the child is reaped here before the grace can end: no event ran in between.
        QCOMPARE(::waitpid(child.pid, nullptr, 0), child.pid);

        // Unlisted once the grace has ended.
        QTRY_COMPARE_WITH_TIMEOUT(ChildRegistry::count(), 0, hangLimitMs);
        QVERIFY(isRunning(left));
        QCOMPARE(ProcessState::pending(left) & ProcessState::bit(SIGKILL), quint64(0));
    }

    // A launcher of the user's own programs (xdg-email running a mail client in the
    // foreground) and what it opens are the user's from the start: no pipe of ours, a
    // session of their own, and neither the quit steps nor the launcher's exit end them.
    // The launcher's exit status still comes back, however long it stayed.
    void whatALauncherOpensIsTheUsers()
    {
        FakeExecutable launcher(QStringLiteral("(while :; do echo tick >&2; echo tick >> \"$FAKE_LOG.ticks\"; "
                                               "sleep 0.1; done) &\n"
                                               "echo \"child $$\" >> \"$FAKE_LOG\"\n"
                                               "echo \"grandchild $!\" >> \"$FAKE_LOG\"\n"
                                               "while [ ! -e \"$FAKE_LOG.sent\" ]; do sleep 0.02; done\n"
                                               "exit 5\n"),
                                QStringLiteral("launcher"));
        const auto run = startTask(ProcessRunner::launchForTheUser(launcher.path(), {}));
        QTRY_VERIFY_WITH_TIMEOUT(grandchildOf(launcher) > 0, hangLimitMs);
        const qint64 child = loggedPid(launcher, QStringLiteral("child"));
        m_leftovers.append(child);
        const qint64 client = grandchildOf(launcher);
        // Each tick is a line "tick".
        const QFileInfo ticks(launcher.logPath() + QStringLiteral(".ticks"));
        const auto keepsTicking = [&ticks] {
            const qint64 before = QFileInfo(ticks.filePath()).size();
            return QTest::qWaitFor([&] { return QFileInfo(ticks.filePath()).size() >= before + 3 * 5; }, hangLimitMs);
        };

        for (const qint64 pid : {child, client}) {
            for (int fd = 0; fd < 3; ++fd)
                QCOMPARE(QFile::symLinkTarget(QStringLiteral("/proc/%1/fd/%2").arg(pid).arg(fd)),
                         QStringLiteral("/dev/null"));
            QCOMPARE(::getsid(pid_t(pid)), pid_t(child));
        }
        QVERIFY(::getsid(0) != pid_t(child));

        // The quit steps leave it alone, while it stays in the foreground.
        ProcessRunner::endAllChildren(0ms);
        QVERIFY(keepsTicking());
        QVERIFY(isRunning(child));
        QVERIFY(!run->finished);

        QFile sent(launcher.logPath() + QStringLiteral(".sent"));
        QVERIFY(sent.open(QIODevice::WriteOnly));
        sent.close();
        QTRY_VERIFY_WITH_TIMEOUT(run->finished, hangLimitMs);
        QVERIFY2(run->value, run->errorText().constData());
        QCOMPARE(*run->value, 5);
        QVERIFY(!QFile::exists(QStringLiteral("/proc/%1").arg(child)));
        // What it opened goes on writing to its standard error after the launcher ended.
        QVERIFY(keepsTicking());
        QVERIFY(isRunning(client));
    }

    // Nor does the application's end reach it: the kernel sends it no parent-death
    // signal, and the guard, which ends only listed groups, never sees it listed.
    void aLauncherIsNeitherListedNorBoundToTheApplication()
    {
        QTRY_COMPARE_WITH_TIMEOUT(ChildRegistry::count(), 0, hangLimitMs);
        FakeExecutable launcher(QStringLiteral("#!/usr/bin/python3\n"
                                               "import ctypes, os, time\n"
                                               "signal = ctypes.c_int(-1)\n"
                                               "ctypes.CDLL(None).prctl(2, ctypes.byref(signal))  # PR_GET_PDEATHSIG\n"
                                               "with open('$FAKE_LOG', 'w') as log:\n"
                                               "    log.write(str(signal.value))\n"
                                               "while not os.path.exists('$FAKE_LOG.sent'):\n"
                                               "    time.sleep(0.02)\n"),
                                QStringLiteral("launcher"));
        const auto run = startTask(ProcessRunner::launchForTheUser(launcher.path(), {}));
        QTRY_VERIFY_WITH_TIMEOUT(!launcher.log().isEmpty(), hangLimitMs);
        QCOMPARE(launcher.log(), QStringLiteral("0"));
        QCOMPARE(ChildRegistry::count(), 0);
        QFile sent(launcher.logPath() + QStringLiteral(".sent"));
        QVERIFY(sent.open(QIODevice::WriteOnly));
        sent.close();
        QTRY_VERIFY_WITH_TIMEOUT(run->finished, hangLimitMs);
        QVERIFY2(run->value, run->errorText().constData());
        QCOMPARE(*run->value, 0);
    }

    void aLauncherThatCannotStartThrowsLaunchError()
    {
        QTemporaryDir dir;
        const QString missing = dir.filePath(QStringLiteral("no-such-launcher"));
        const auto run = startTask(ProcessRunner::launchForTheUser(missing, {}));
        QTRY_VERIFY_WITH_TIMEOUT(run->finished, hangLimitMs);
        const auto error = run->errorAs<ProcessRunner::LaunchError>();
        QVERIFY2(error, run->errorText().constData());
        QCOMPARE(error->errorCode(), ENOENT);
    }

    void cancellingStopsTheChildWithoutATimeout()
    {
        FakeExecutable fake(QStringLiteral("sleep 1000 &\n"
                                           "echo \"child $$\" >> \"$FAKE_LOG\"\n"
                                           "echo \"grandchild $!\" >> \"$FAKE_LOG\"\n"
                                           "wait\n"));
        CancellationSource source;
        const auto run = start(fake.path(), {}, std::nullopt, generousLimit, source.token());
        qint64 grandchild = 0;
        QTRY_VERIFY_WITH_TIMEOUT((grandchild = grandchildOf(fake)) > 0, hangLimitMs);
        QVERIFY(!run->finished);

        source.cancel();
        QTRY_VERIFY_WITH_TIMEOUT(run->finished, hangLimitMs);
        QVERIFY2(run->errorAs<CancelledError>(), run->errorText().constData());
        // Nothing a user would be shown: not a timeout, not any other user-facing error.
        QVERIFY(!run->errorAs<UserError>());
        QVERIFY(!isRunning(loggedPid(fake, QStringLiteral("child"))));
        QTRY_VERIFY(!isRunning(grandchild));
    }

    // At quit every running child's group ends: at SIGTERM when it listens, else at
    // SIGKILL once the grace has passed (none here, so the test does not wait for it).
    void quittingEndsEveryRunningChild()
    {
        FakeExecutable polite(QStringLiteral("sleep 1000 &\n"
                                             "echo \"child $$\" >> \"$FAKE_LOG\"\n"
                                             "echo \"grandchild $!\" >> \"$FAKE_LOG\"\n"
                                             "wait\n"),
                              QStringLiteral("polite"));
        FakeExecutable stubborn(QStringLiteral("trap '' TERM\n"
                                               "sleep 1000 &\n"
                                               "echo \"child $$\" >> \"$FAKE_LOG\"\n"
                                               "echo \"grandchild $!\" >> \"$FAKE_LOG\"\n"
                                               "wait\n"),
                                QStringLiteral("stubborn"));
        const auto politeRun = start(polite.path());
        const auto stubbornRun = start(stubborn.path());
        QTRY_VERIFY_WITH_TIMEOUT(grandchildOf(polite) > 0 && grandchildOf(stubborn) > 0, hangLimitMs);
        const QList<qint64> processes = {loggedPid(polite, QStringLiteral("child")), grandchildOf(polite),
                                         loggedPid(stubborn, QStringLiteral("child")), grandchildOf(stubborn)};
        m_leftovers.append(processes);
        for (const qint64 pid : processes)
            QVERIFY(isRunning(pid));

        ProcessRunner::endAllChildren(0ms);
        for (const qint64 pid : processes)
            QTRY_VERIFY_WITH_TIMEOUT(!isRunning(pid), hangLimitMs);
        // The runs still end as usual, with the signal that ended each child.
        QTRY_VERIFY_WITH_TIMEOUT(politeRun->finished && stubbornRun->finished, hangLimitMs);
        QVERIFY2(politeRun->value, politeRun->errorText().constData());
        QVERIFY(politeRun->value->exitCode == SIGTERM || politeRun->value->exitCode == SIGKILL);
        QVERIFY2(stubbornRun->value, stubbornRun->errorText().constData());
        QCOMPARE(stubbornRun->value->exitCode, SIGKILL);

        // Nothing is left to end.
        ProcessRunner::endAllChildren(0ms);
    }

    // Before it runs a line of its own, the child has asked the kernel for SIGKILL when
    // the application dies, so an end that runs no code of ours still ends it.
    void theChildEndsWithTheApplication()
    {
        FakeExecutable fake(QStringLiteral("#!/usr/bin/python3\n"
                                           "import ctypes\n"
                                           "libc = ctypes.CDLL(None)\n"
                                           "signal = ctypes.c_int(0)\n"
                                           "libc.prctl(2, ctypes.byref(signal))  # PR_GET_PDEATHSIG\n"
                                           "print(signal.value)\n"));
        const auto run = start(fake.path());
        QTRY_VERIFY_WITH_TIMEOUT(run->finished, hangLimitMs);
        QVERIFY2(run->value, run->errorText().constData());
        QCOMPARE(run->value->stdout.trimmed(), QString::number(SIGKILL));
    }

    // Each run starts under the limit its caller passed, and a child past it gets
    // SIGKILL one second after SIGTERM.
    void aRunStartsUnderItsLimits()
    {
        FakeExecutable fake(QStringLiteral("exit 0"));
        const LaunchRecorder launches;
        const auto run = start(fake.path(), {QStringLiteral("a b")}, std::nullopt, 7s);
        QTRY_VERIFY_WITH_TIMEOUT(run->finished, hangLimitMs);
        QCOMPARE(launches.launches().size(), 1);
        const ProcessRunner::Launch &launch = launches.launches().first();
        QCOMPARE(launch.launchPath, fake.path());
        QCOMPARE(launch.arguments, QStringList{QStringLiteral("a b")});
        QCOMPARE(launch.timeout, std::chrono::milliseconds(7s));
        QCOMPARE(launch.terminationGrace, std::chrono::milliseconds(1s));
    }

    // A child may not fill memory with its output: past the cap it is stopped and the
    // run fails with a sentence saying so.
    void outputPastTheCapStopsTheChild_data()
    {
        QTest::addColumn<QString>("stream");
        QTest::newRow("standard output") << QString();
        QTest::newRow("standard error") << QStringLiteral(" >&2");
    }
    void outputPastTheCapStopsTheChild()
    {
        QFETCH(QString, stream);
        FakeExecutable fake(QStringLiteral("echo \"child $$\" >> \"$FAKE_LOG\"\n"
                                           "head -c %1 /dev/zero%2\n"
                                           "sleep 1000\n")
                                .arg(ProcessRunner::outputLimit + 1)
                                .arg(stream),
                            QStringLiteral("chatty"));
        const auto run = start(fake.path());
        QTRY_VERIFY_WITH_TIMEOUT(run->finished, hangLimitMs);
        const auto error = run->errorAs<ProcessRunner::OutputLimitError>();
        QVERIFY2(error, run->errorText().constData());
        QCOMPARE(error->message(), QStringLiteral("chatty wrote more than 16 MB of output; it was stopped."));
        QVERIFY(!isRunning(loggedPid(fake, QStringLiteral("child"))));
    }

    // A tool that is not installed is expected (no NetworkManager, say): said once,
    // at debug level, however often it is asked for.
    void aMissingToolIsSaidOnceAtDebugLevel()
    {
        static QList<QtMsgType> seen;
        seen.clear();
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &) {
                if (context.category && QByteArray(context.category) == "Varnelo.ProcessRunner")
                    seen.append(type);
            });
        const auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });
        // Debug lines are off by default; the user turns them on as here.
        QLoggingCategory::setFilterRules(QStringLiteral("Varnelo.ProcessRunner.debug=true"));
        const auto restoreRules = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
        const QTemporaryDir folder;
        const QString missing = folder.filePath(QStringLiteral("not-installed"));
        for (int attempt = 0; attempt < 3; ++attempt) {
            const auto run = start(missing);
            QTRY_VERIFY_WITH_TIMEOUT(run->finished, hangLimitMs);
            QVERIFY(run->errorAs<ProcessRunner::LaunchError>());
        }
        QCOMPARE(seen, QList<QtMsgType>{QtDebugMsg});
    }

    void alreadyCancelledRunStartsNothing()
    {
        FakeExecutable fake(QStringLiteral("echo ran >> \"$FAKE_LOG\""));
        CancellationSource source;
        source.cancel();
        const auto run = start(fake.path(), {}, std::nullopt, generousLimit, source.token());
        QTRY_VERIFY_WITH_TIMEOUT(run->finished, hangLimitMs);
        QVERIFY2(run->errorAs<CancelledError>(), run->errorText().constData());
        QCOMPARE(fake.log(), QString());
    }
};

VARNELO_TEST_MAIN(TestProcessRunner)
#include "tst_processrunner.moc"
