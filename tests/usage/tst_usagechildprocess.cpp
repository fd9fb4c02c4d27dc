#include "EndlessOutputCLI.h"
#include "platform/ProcessRunner.h"
#include "support/FakeClock.h"
#include "support/FakeExecutable.h"
#include "support/ProcessState.h"
#include "support/ResidentMemory.h"
#include "support/TaskOutcome.h"
#include "support/TestMain.h"
#include "usage/ChildProcess.h"

#include <QFile>
#include <QTest>

#include <chrono>
#include <csignal>

#include <sys/wait.h>

using namespace std::chrono_literals;

namespace {

QCoro::Task<QByteArray> readAll(AsyncQueue<QByteArray> output)
{
    QByteArray all;
    while (true) {
        const std::optional<QByteArray> chunk = co_await output.next();
        if (!chunk)
            co_return all;
        all.append(*chunk);
    }
}

bool isAlive(pid_t pid)
{
    return ::kill(pid, 0) == 0;
}

// Running, not merely a zombie waiting for whoever adopted it to reap it.
bool isRunning(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && close + 2 < line.size() && line.at(close + 2) != 'Z' && line.at(close + 2) != 'X';
}

} // namespace

// The usage child over real pipes: its streams, its exit, writes after the end, and the
// escalating end on the injected clock.
class TestUsageChildProcess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A process a fake left behind on a failed check.
    void cleanup()
    {
        for (const pid_t pid : std::as_const(m_leftovers)) {
            if (isRunning(pid))
                ::kill(pid, SIGKILL);
        }
        m_leftovers.clear();
    }

    void outputInputAndExit()
    {
        FakeExecutable tool(QStringLiteral("read line\necho \"got $line\"\necho oops >&2\nexit 3\n"));
        const auto child = ChildProcess::start(m_clock, tool.path(), {}, {});
        child->write("hello\n");
        const auto output = startTask(readAll(child->output()));
        const auto first = startTask(child->waitForExit());
        const auto second = startTask(child->waitForExit());
        QTRY_VERIFY(output->finished && first->finished && second->finished);
        QCOMPARE(*output->value, "got hello\n");
        QCOMPARE(*first->value, 3);
        QCOMPARE(*second->value, 3);
        QTRY_COMPARE(child->errorTail(), "oops\n");
        QVERIFY_THROWS_EXCEPTION(ChildProcess::WriteError, child->write("late\n"));
    }

    // Exactly the given environment, and the reduced one from launch().
    void environment()
    {
        FakeExecutable tool(QStringLiteral("tr '\\0' '\\n' < /proc/$$/environ | sort\n"));
        const auto child = ChildProcess::launch(m_clock, tool.path(), {}, {{"CODEX_HOME", "/p"}});
        const auto output = startTask(readAll(child->output()));
        QTRY_VERIFY(output->finished);
        QStringList names;
        for (const QByteArray &line : output->value->split('\n')) {
            if (!line.isEmpty())
                names.append(QString::fromUtf8(line).section('=', 0, 0));
        }
        for (const QString &name : std::as_const(names))
            QVERIFY2(QStringList({"HOME", "USER", "LOGNAME", "PATH", "LANG", "TMPDIR", "CODEX_HOME"}).contains(name),
                     qPrintable(name));
        QVERIFY(output->value->contains("CODEX_HOME=/p\n"));
        QVERIFY(output->value->contains("PATH=" + tool.folder().toUtf8() + ":"));
    }

    void launchFailure()
    {
        QVERIFY_THROWS_EXCEPTION(ProcessRunner::LaunchError,
                                 ChildProcess::start(m_clock, QStringLiteral("/nonexistent/claude"), {}, {}));
    }

    void errorTailKeepsTheLastBytes()
    {
        FakeExecutable tool(QStringLiteral("#!/usr/bin/python3\nimport sys\n"
                                           "sys.stderr.write('a' * 11808 + 'b' * 8190 + 'é')\n"));
        const auto child = ChildProcess::start(m_clock, tool.path(), {}, {{"PATH", "/usr/bin:/bin"}});
        const auto exit = startTask(child->waitForExit());
        const auto output = startTask(readAll(child->output()));
        QTRY_VERIFY(exit->finished && output->finished);
        QTRY_COMPARE(child->errorTail(), QString(8190, 'b') + QStringLiteral("é"));
    }

    // A child that quits when its input closes gets no signal at all.
    void terminateClosesInputFirst()
    {
        FakeExecutable tool(QStringLiteral("trap 'echo term > \"$FAKE_LOG\"' TERM\ncat > /dev/null\n"));
        const auto child = ChildProcess::start(m_clock, tool.path(), {}, {});
        const auto ending = startTask(child->terminate());
        QTRY_VERIFY(ending->finished);
        QVERIFY(child->hasExited());
        QCOMPARE(tool.log(), QString());
    }

    // SIGTERM after 0.5 s, SIGKILL after a further 1 s; the output ends when terminate returns.
    void terminateEscalates()
    {
        FakeExecutable tool(QStringLiteral("trap 'echo term >> \"$FAKE_LOG\"' TERM\necho ready\n"
                                           "while true; do sleep 0.05; done\n"));
        const auto child = ChildProcess::start(m_clock, tool.path(), {}, {});
        const pid_t pid = child->processIdentifier();
        AsyncQueue<QByteArray> output = child->output();
        const auto firstChunk = startTask([](AsyncQueue<QByteArray> output) -> QCoro::Task<QByteArray> {
            const std::optional<QByteArray> chunk = co_await output.next();
            co_return chunk.value_or(QByteArray());
        }(output));
        QTRY_VERIFY(firstChunk->finished);
        const auto ending = startTask(child->terminate());
        // Waiting on the clock for the grace period, with nothing sent yet.
        QTRY_COMPARE(m_clock.activeTimerCount(), 1);
        QVERIFY(isAlive(pid));
        QCOMPARE(tool.log(), QString());
        m_clock.advance(500ms);
        QTRY_COMPARE(tool.log(), "term\n");
        QVERIFY(!ending->finished);
        m_clock.advance(1000ms);
        QTRY_VERIFY(ending->finished);
        QVERIFY(child->hasExited());
        QVERIFY(output.isClosed());
    }

    // Dropping the last reference kills a running child at once.
    void releaseKills()
    {
        FakeExecutable tool(QStringLiteral("exec sleep 30\n"));
        auto child = ChildProcess::start(m_clock, tool.path(), {}, {});
        const pid_t pid = child->processIdentifier();
        child.reset();
        QTRY_VERIFY(!isAlive(pid));
    }

    // A CLI that exits, at once or when its input closes, takes along what it started and
    // left behind, a process that ignores SIGTERM too; its own exit status is still
    // reported as it was.
    void whatTheCLILeftRunningEndsWithIt_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QString>("grandchild");
        QTest::addColumn<bool>("closeInput");
        QTest::addColumn<bool>("outlivesTerm");
        const QString polite = QStringLiteral("sleep 30 </dev/null >/dev/null 2>&1 &\n");
        // The CLI waits until the trap is in place: a SIGTERM sent before it would end the
        // leftover that is meant to outlive it.
        const QString stubborn =
            QStringLiteral("(trap '' TERM; : >\"$FAKE_LOG.ready\"; exec sleep 30) </dev/null >/dev/null 2>&1 &\n"
                           "while [ ! -e \"$FAKE_LOG.ready\" ]; do sleep 0.01; done\n");
        QTest::newRow("exits at once") << QStringLiteral("exit 4\n") << polite << false << false;
        QTest::newRow("exits when its input closes")
            << QStringLiteral("cat >/dev/null\nexit 4\n") << polite << true << false;
        QTest::newRow("leaves one that ignores SIGTERM")
            << QStringLiteral("cat >/dev/null\nexit 4\n") << stubborn << true << true;
    }
    void whatTheCLILeftRunningEndsWithIt()
    {
        QFETCH(QString, ending);
        QFETCH(QString, grandchild);
        QFETCH(bool, closeInput);
        QFETCH(bool, outlivesTerm);
        FakeExecutable tool(grandchild + QStringLiteral("echo $! > \"$FAKE_LOG\"\n") + ending);
        const auto child = ChildProcess::start(m_clock, tool.path(), {}, {});
        const pid_t pid = child->processIdentifier();
        const auto exit = startTask(child->waitForExit());
        QTRY_VERIFY(!tool.log().isEmpty());
        const pid_t started = pid_t(tool.log().trimmed().toInt());
        QVERIFY(started > 0);
        m_leftovers.append(started);
        if (closeInput) {
            QVERIFY(isRunning(started));
            QVERIFY(!exit->finished);
            child->closeInput();
        }
        QTRY_VERIFY(exit->finished);
        QCOMPARE(*exit->value, 4);
        // Reaped only once its group was ended: through the grace the CLI stays a zombie,
        // whose id no one else can take, beside a leftover that ignored SIGTERM.
        QCOMPARE(ProcessState::of(pid), 'Z');
        if (outlivesTerm)
            QVERIFY(isRunning(started));
        QTRY_VERIFY(!isRunning(started));
        QTRY_VERIFY(!QFile::exists(QStringLiteral("/proc/%1").arg(pid)));
    }

    // A CLI something else reaped (a stray waitpid elsewhere in the process) has no status
    // to read, and its id may be anyone's by now: its group gets no signal at all.
    void aCLIReapedElsewhereSignalsNothing()
    {
        FakeExecutable tool(ProcessState::termBlockingSleep() + QStringLiteral(" </dev/null >/dev/null 2>&1 &\n"
                                                                               "echo $! > \"$FAKE_LOG\"\n"
                                                                               "cat >/dev/null\n"));
        const auto child = ChildProcess::start(m_clock, tool.path(), {}, {});
        const pid_t pid = child->processIdentifier();
        const auto exit = startTask(child->waitForExit());
        QTRY_VERIFY(!tool.log().isEmpty());
        const pid_t started = pid_t(tool.log().trimmed().toInt());
        QVERIFY(started > 0);
        m_leftovers.append(started);
        QTRY_VERIFY(ProcessState::isTermBlockingSleep(started));

        child->closeInput();
        // Reaped here, before the child's event loop hears of the exit.
        QCOMPARE(::waitpid(pid, nullptr, 0), pid);
        QTRY_VERIFY(exit->finished);
        QCOMPARE(*exit->value, -1);
        QCOMPARE(ProcessState::pending(started) & ProcessState::bit(SIGTERM), quint64(0));
        QVERIFY(isRunning(started));
    }

    // The application's quit steps end a usage CLI that is still running, and what it
    // started, like every other child; the CLI's own exit is still collected as usual.
    void quittingEndsTheCLIAndItsChildren()
    {
        FakeExecutable tool(QStringLiteral("sleep 30 </dev/null >/dev/null 2>&1 &\n"
                                           "echo $! > \"$FAKE_LOG\"\n"
                                           "while :; do sleep 1; done\n"));
        const auto child = ChildProcess::start(m_clock, tool.path(), {}, {});
        QTRY_VERIFY(!tool.log().isEmpty());
        const pid_t grandchild = pid_t(tool.log().trimmed().toInt());
        QVERIFY(isAlive(grandchild));

        ProcessRunner::endAllChildren(0ms);
        QTRY_VERIFY(child->hasExited());
        QTRY_VERIFY(!isAlive(grandchild));
        ProcessRunner::endAllChildren(0ms);
    }

    // A CLI writing on without end while it is being ended, ignoring SIGTERM or not, and
    // nobody taking its output: the output held never passes its limit, as the read end
    // is closed there, and standard error stays a bounded tail with one wake at most.
    void endlessOutputIsHeldOnlyUpToTheLimit_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("dies on SIGTERM") << QString();
        QTest::newRow("ignores SIGTERM") << QStringLiteral("ignores-term");
    }
    void endlessOutputIsHeldOnlyUpToTheLimit()
    {
        QFETCH(QString, kind);
        FakeExecutable tool(endlessOutputCLI());
        QVERIFY(ResidentMemory::resetPeak());
        const qint64 before = ResidentMemory::current();
        const auto child = ChildProcess::start(m_clock, tool.path(), {kind}, {{"PATH", "/usr/bin:/bin"}});
        const pid_t pid = child->processIdentifier();
        m_leftovers.append(pid);
        // The escalation waits on the test's clock: the child writes for as long as it likes.
        const auto ending = startTask(child->terminate());

        const qint64 allowed = ChildProcess::outputLimit + 8 * 1024 * 1024;
        QTRY_VERIFY_WITH_TIMEOUT(tool.log().startsWith("pipe closed") || ResidentMemory::peak() - before > 2 * allowed,
                                 60000);
        const qint64 grown = ResidentMemory::peak() - before;
        QVERIFY2(grown <= allowed || !ResidentMemory::exact, qPrintable(QStringLiteral("%1 MiB").arg(grown >> 20)));
        QVERIFY(child->outputCut());
        QVERIFY(isRunning(pid));
        QVERIFY(!ending->finished);
        QVERIFY(child->errorGrowth().bufferedCount() <= 1);
        QVERIFY(child->errorTail().size() <= ChildProcess::errorTailLimit);

        QTRY_VERIFY(stepClock() && ending->finished);
        QVERIFY(child->hasExited());
        // What was held is what there is to take: up to the limit, and no further.
        const auto output = startTask(readAll(child->output()));
        QTRY_VERIFY(output->finished);
        QVERIFY2(output->value->size() <= ChildProcess::outputLimit,
                 qPrintable(QString::number(output->value->size())));
        QVERIFY(output->value->size() > ChildProcess::outputLimit - 64 * 1024);
    }

private:
    bool stepClock()
    {
        m_clock.advance(500ms);
        return true;
    }

    FakeClock m_clock;
    QList<pid_t> m_leftovers;
};

VARNELO_TEST_MAIN(TestUsageChildProcess)
#include "tst_usagechildprocess.moc"
