#include "platform/Preferences.h"
#include "support/PrivateBus.h"
#include "support/TestMain.h"
#include "usage/UsageAccountStore.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Whether `pid` still runs. Orphans come to this process (a subreaper), so one that
// ended is reaped here rather than left as a zombie that still answers kill(0).
bool isRunning(pid_t pid)
{
    ::waitpid(pid, nullptr, WNOHANG);
    if (::kill(pid, 0) != 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The state follows the command name in parentheses, which may itself hold blanks.
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) != "Z";
}

// A helper the test starts and reads one line from: the X server's display number,
// the bus's address.
QByteArray startAndReadLine(QProcess &process, const QString &program, const QStringList &arguments)
{
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(10000))
        return {};
    QSignalSpy output(&process, &QProcess::readyReadStandardOutput);
    while (!process.canReadLine() && process.state() == QProcess::Running)
        output.wait(10000);
    return process.readLine().trimmed();
}

} // namespace

// The real application, on an X server and a session bus of the test's own, with a usage
// CLI that starts a process of its own. However the application ends, neither the CLI
// nor what it started may be left running.
class TestChildrenAtExit : public QObject
{
    Q_OBJECT

public:
    enum class Ending { signal, xServerGone, sessionBusGoneThenSignal };
    Q_ENUM(Ending)

private Q_SLOTS:
    void initTestCase()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        const QString bus = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        QVERIFY2(!xvfb.isEmpty() && !bus.isEmpty(),
                 "Xvfb or dbus-daemon is missing (Debian's xvfb and dbus-bin, which scripts/install-deps installs)");
        m_xvfb = xvfb;
        m_busDaemon = bus;
        // What the application leaves behind comes here instead of to init.
        QCOMPARE(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    }

    void cleanup()
    {
        for (QProcess *process : {&m_app, &m_sessionBus, &m_xServer}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(10000);
            }
        }
        for (const pid_t pid : std::as_const(m_leftovers)) {
            if (isRunning(pid))
                ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        m_leftovers.clear();
        // The application's guard process, handed to this one when the application ended.
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
    }

    void nothingOutlivesTheApplication_data()
    {
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("cliExits");
        // An end that runs none of the application's code (SIGKILL) is left to the kernel,
        // which ends the CLI, and to the guard process, which ends what the CLI started.
        QTest::newRow("SIGTERM (quit)") << Ending::signal << SIGTERM << false;
        QTest::newRow("SIGINT") << Ending::signal << SIGINT << false;
        QTest::newRow("SIGHUP") << Ending::signal << SIGHUP << false;
        QTest::newRow("X server gone") << Ending::xServerGone << 0 << false;
        QTest::newRow("session bus gone, then SIGTERM") << Ending::sessionBusGoneThenSignal << SIGTERM << false;
        QTest::newRow("crash: SIGSEGV") << Ending::signal << SIGSEGV << false;
        QTest::newRow("crash: SIGABRT") << Ending::signal << SIGABRT << false;
        QTest::newRow("SIGKILL") << Ending::signal << SIGKILL << false;
        // A CLI that exits by itself, leaving what it started, takes that along at once,
        // while the application runs on.
        QTest::newRow("the CLI exits, then SIGTERM") << Ending::signal << SIGTERM << true;
    }

    void nothingOutlivesTheApplication()
    {
        QFETCH(Ending, ending);
        QFETCH(int, signal);
        QFETCH(bool, cliExits);

        QTemporaryDir home;
        QVERIFY(home.isValid());
        QDir folder(home.path());
        // A Codex profile and its CLI where the application looks first: it is started
        // at launch, starts a process of its own, and never answers (or exits at once).
        QVERIFY(folder.mkpath(QStringLiteral(".codex")));
        QVERIFY(folder.mkpath(QStringLiteral(".local/bin")));
        QVERIFY(folder.mkpath(QStringLiteral("run")));
        QFile::setPermissions(folder.filePath(QStringLiteral("run")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString pids = folder.filePath(QStringLiteral("pids"));
        QFile cli(folder.filePath(QStringLiteral(".local/bin/codex")));
        QVERIFY(cli.open(QIODevice::WriteOnly));
        cli.write(QStringLiteral("#!/bin/sh\n"
                                 "sleep 100000 </dev/null >/dev/null 2>&1 &\n"
                                 "echo $! >> '%1.all'\n"
                                 "[ -e '%1' ] || { echo \"$$ $!\" > '%1.part' && mv '%1.part' '%1'; }\n"
                                 "%2\n")
                      .arg(pids, cliExits ? QStringLiteral("exit 0") : QStringLiteral("while :; do sleep 1; done"))
                      .toUtf8());
        cli.close();
        // Every process a launch of the CLI started, ended after a failed check.
        const auto endEveryLaunch = qScopeGuard([this, pids] {
            QFile all(pids + QStringLiteral(".all"));
            if (all.open(QIODevice::ReadOnly)) {
                for (const QByteArray &line : all.readAll().split('\n')) {
                    if (const auto pid = pid_t(line.trimmed().toInt()); pid > 0 && !m_leftovers.contains(pid))
                        m_leftovers.append(pid);
                }
            }
        });
        QVERIFY(cli.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        {
            // A returning user whose Codex account is connected: its usage is asked for at launch.
            Preferences preferences(folder.filePath(QStringLiteral("config/varnelo/preferences.json")));
            preferences.setBool(QStringLiteral("onboarding.completed.v1"), true);
            UsageAccountStore accounts(preferences);
            accounts.connect(UsageAccount{UsageProvider::codex, std::nullopt, QStringLiteral("Codex"), std::nullopt});
            QVERIFY(preferences.flush());
        }

        QProcess &xServer = m_xServer;
        const QByteArray display = startAndReadLine(
            xServer, m_xvfb,
            {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
             QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x800x24")});
        QVERIFY2(!display.isEmpty(), "Xvfb did not start");
        QProcess &sessionBus = m_sessionBus;
        // A bus that starts none of the machine's services for the application: they would
        // outlive the test, and the application would meet whatever desktop is installed.
        const QByteArray busAddress = startAndReadLine(sessionBus, m_busDaemon, PrivateBus::daemonArguments());
        QVERIFY2(!busAddress.isEmpty(), "dbus-daemon did not start");

        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.filePath(QStringLiteral("run")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), folder.filePath(QStringLiteral("state")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), folder.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), folder.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + QString::fromLatin1(display));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromLatin1(busAddress));
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
                           QStringLiteral("unix:path=") + folder.filePath(QStringLiteral("no-system-bus")));
        QProcess &app = m_app;
        app.setProcessEnvironment(environment);
        app.setProgram(QStringLiteral(VARNELO_APP));
        app.setStandardOutputFile(QProcess::nullDevice());
        app.setStandardErrorFile(folder.filePath(QStringLiteral("app.log")));
        QSignalSpy finished(&app, &QProcess::finished);
        app.start();
        QVERIFY(app.waitForStarted(10000));

        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(pids), 20000);
        QFile pidFile(pids);
        QVERIFY(pidFile.open(QIODevice::ReadOnly));
        const QList<QByteArray> numbers = pidFile.readAll().trimmed().split(' ');
        QCOMPARE(numbers.size(), 2);
        const auto child = pid_t(numbers.at(0).toInt());
        const auto grandchild = pid_t(numbers.at(1).toInt());
        m_leftovers.append({child, grandchild});
        if (cliExits) {
            QTRY_VERIFY_WITH_TIMEOUT(!isRunning(child), 10000);
            QTRY_VERIFY_WITH_TIMEOUT(!isRunning(grandchild), 10000);
            QVERIFY(app.state() == QProcess::Running);
        } else {
            QVERIFY(isRunning(child));
            QVERIFY(isRunning(grandchild));
        }

        switch (ending) {
        case Ending::signal:
            QCOMPARE(::kill(pid_t(app.processId()), signal), 0);
            break;
        case Ending::xServerGone:
            xServer.kill();
            break;
        case Ending::sessionBusGoneThenSignal:
            sessionBus.kill();
            QVERIFY(sessionBus.waitForFinished(10000));
            // The application goes on without its bus; then it is asked to end.
            QVERIFY(app.state() == QProcess::Running);
            QCOMPARE(::kill(pid_t(app.processId()), signal), 0);
            break;
        }
        QVERIFY(finished.wait(20000));

        QTRY_VERIFY_WITH_TIMEOUT(!isRunning(child), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!isRunning(grandchild), 10000);
    }

private:
    QString m_xvfb;
    QString m_busDaemon;
    QList<pid_t> m_leftovers;
    QProcess m_xServer;
    QProcess m_sessionBus;
    QProcess m_app;
};

VARNELO_TEST_MAIN(TestChildrenAtExit)
#include "tst_childrenatexit.moc"
