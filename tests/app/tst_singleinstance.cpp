#include "app/SingleInstance.h"
#include "support/ProcessState.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sets environment variables for one test and puts them back as they were.
class EnvironmentScope
{
public:
    EnvironmentScope(std::initializer_list<QByteArray> names)
    {
        for (const QByteArray &name : names)
            m_saved.append({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
    }
    ~EnvironmentScope()
    {
        for (const auto &[name, value] : std::as_const(m_saved)) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }
    EnvironmentScope(const EnvironmentScope &) = delete;
    EnvironmentScope &operator=(const EnvironmentScope &) = delete;

private:
    QList<std::pair<QByteArray, std::optional<QByteArray>>> m_saved;
};

// The folder Qt falls back to when XDG_RUNTIME_DIR is not set.
QString qtRuntimeFallback(const QString &temporary)
{
    const passwd *entry = ::getpwuid(::getuid());
    return temporary + QStringLiteral("/runtime-") + QString::fromLocal8Bit(entry ? entry->pw_name : "");
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each test's socket in a folder of its own, which goes with everything in it.
    void init()
    {
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_folder->isValid());
        m_name = m_folder->filePath(QStringLiteral("instance.socket"));
    }

    void cleanup() { m_folder.reset(); }

    // The socket lies in the user's own runtime folder, never in a shared temporary
    // one, and each session and display has its own.
    void theSocketIsPerSessionInTheRuntimeFolder()
    {
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        const QList<QByteArray> variables = {"XDG_RUNTIME_DIR", "XDG_SESSION_ID", "DISPLAY", "WAYLAND_DISPLAY"};
        QList<std::optional<QByteArray>> saved;
        for (const QByteArray &variable : variables)
            saved.append(qEnvironmentVariableIsSet(variable) ? std::optional(qgetenv(variable)) : std::nullopt);
        const auto restore = qScopeGuard([&] {
            for (qsizetype index = 0; index < variables.size(); ++index) {
                if (saved.at(index))
                    qputenv(variables.at(index), *saved.at(index));
                else
                    qunsetenv(variables.at(index));
            }
        });
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        qunsetenv("WAYLAND_DISPLAY");
        qputenv("XDG_SESSION_ID", "3");
        qputenv("DISPLAY", ":0");
        const QString first = SingleInstance::defaultName();
        QCOMPARE(QFileInfo(first).absolutePath(), QFileInfo(runtime.path()).absoluteFilePath());

        qputenv("DISPLAY", ":1");
        const QString otherDisplay = SingleInstance::defaultName();
        qputenv("DISPLAY", ":0");
        qputenv("XDG_SESSION_ID", "4");
        const QString otherSession = SingleInstance::defaultName();
        qputenv("XDG_SESSION_ID", "../../3");
        const QString oddSession = SingleInstance::defaultName();
        QCOMPARE(QSet<QString>({first, otherDisplay, otherSession, oddSession}).size(), 4);
        QCOMPARE(QFileInfo(oddSession).absolutePath(), QFileInfo(runtime.path()).absoluteFilePath());

        qputenv("XDG_SESSION_ID", "3");
        SingleInstance instance(SingleInstance::defaultName());
        QCOMPARE(instance.claim(), SingleInstance::Claim::Running);
        QVERIFY(QFileInfo(first).exists());
    }

    // An X11 display is named without its screen, with the local host spelt one way and
    // the number without leading zeros; anything that is not [host]:number[.screen] is
    // left as it is.
    void displaysAreNamedOneWay_data()
    {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("name");
        QTest::newRow("bare") << QStringLiteral(":72") << QStringLiteral(":72");
        QTest::newRow("with screen") << QStringLiteral(":72.1") << QStringLiteral(":72");
        QTest::newRow("local host written out") << QStringLiteral("unix:72.0") << QStringLiteral(":72");
        QTest::newRow("host in capitals") << QStringLiteral("Build-Host:007.3") << QStringLiteral("build-host:7");
        QTest::newRow("local host in capitals") << QStringLiteral("UNIX:0") << QStringLiteral(":0");
        QTest::newRow("host with colons") << QStringLiteral("[::1]:5") << QStringLiteral("[::1]:5");
        QTest::newRow("wayland socket") << QStringLiteral("wayland-0") << QStringLiteral("wayland-0");
        QTest::newRow("no number") << QStringLiteral("host:") << QStringLiteral("host:");
        QTest::newRow("letters for a number") << QStringLiteral(":x1") << QStringLiteral(":x1");
        QTest::newRow("empty screen") << QStringLiteral(":72.") << QStringLiteral(":72.");
        QTest::newRow("letters for a screen") << QStringLiteral(":72.x") << QStringLiteral(":72.x");
        QTest::newRow("two screens") << QStringLiteral(":72.0.1") << QStringLiteral(":72.0.1");
        QTest::newRow("non-ASCII digit") << QStringLiteral(":\u0663") << QStringLiteral(":\u0663");
        QTest::newRow("empty") << QString() << QString();
    }

    void displaysAreNamedOneWay()
    {
        QFETCH(QString, display);
        QFETCH(QString, name);
        QCOMPARE(SingleInstance::normalizedDisplay(display), name);
    }

    // Only ASCII letters, digits, ".", "_" and "-" reach the socket's file name; each other
    // character, one outside the basic plane too, is one "_".
    void namesKeepToTheFileNameSet_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("safe");
        QTest::newRow("plain") << QStringLiteral("3-:72") << QStringLiteral("3-_72");
        QTest::newRow("path") << QStringLiteral("../../3") << QStringLiteral(".._.._3");
        QTest::newRow("spaces and slashes") << QStringLiteral("a b\\c") << QStringLiteral("a_b_c");
        QTest::newRow("accented letter") << QStringLiteral("s\u00e9ance") << QStringLiteral("s_ance");
        QTest::newRow("outside the basic plane") << QStringLiteral("a\U0001F600b") << QStringLiteral("a_b");
        QTest::newRow("kept as is") << QStringLiteral("Ab.9_z-") << QStringLiteral("Ab.9_z-");
    }

    void namesKeepToTheFileNameSet()
    {
        QFETCH(QString, text);
        QFETCH(QString, safe);
        QCOMPARE(SingleInstance::safeInName(text), safe);
    }

    // Every way of writing one X11 display names one instance; other displays, and the
    // same number on another host, have their own.
    void oneDisplayOneInstance_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<bool>("same");
        QTest::newRow("screen given") << QByteArray(":72") << QByteArray(":72.0") << true;
        QTest::newRow("another screen") << QByteArray(":72.0") << QByteArray(":72.1") << true;
        QTest::newRow("local host written out") << QByteArray(":72") << QByteArray("unix:72.0") << true;
        QTest::newRow("another display") << QByteArray(":72") << QByteArray(":7") << false;
        QTest::newRow("another host") << QByteArray(":72") << QByteArray("build-host:72.0") << false;
    }

    void oneDisplayOneInstance()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(bool, same);
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        const EnvironmentScope scope{"XDG_RUNTIME_DIR", "XDG_SESSION_ID", "DISPLAY", "WAYLAND_DISPLAY"};
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        qunsetenv("WAYLAND_DISPLAY");
        qputenv("XDG_SESSION_ID", "3");

        qputenv("DISPLAY", first);
        SingleInstance running(SingleInstance::defaultName());
        QCOMPARE(running.claim(), SingleInstance::Claim::Running);
        QSignalSpy reopen(&running, &SingleInstance::reopenRequested);
        qputenv("DISPLAY", second);
        QCOMPARE(launchAgain(SingleInstance::defaultName()), same ? handedOver : runs);
        QCOMPARE(reopen.count(), same ? 1 : 0);
    }

    // The instance is named by the display the platform in use shows on: on X the X
    // display, whatever WAYLAND_DISPLAY says; on Wayland the compositor's socket, however
    // its path is written. "<runtime>" stands for the runtime folder.
    void oneInstancePerDisplayInUse_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QByteArray>("firstDisplay");
        QTest::addColumn<QByteArray>("firstWayland");
        QTest::addColumn<QByteArray>("secondDisplay");
        QTest::addColumn<QByteArray>("secondWayland");
        QTest::addColumn<bool>("same");
        const QString x11 = QStringLiteral("xcb");
        const QString wayland = QStringLiteral("wayland");
        QTest::newRow("X beside a Wayland socket")
            << x11 << QByteArray(":3") << QByteArray("wayland-x") << QByteArray(":3") << QByteArray() << true;
        QTest::newRow("X beside two Wayland sockets") << x11 << QByteArray(":3") << QByteArray("wayland-x")
                                                      << QByteArray(":3.0") << QByteArray("wayland-y") << true;
        QTest::newRow("X, other displays") << x11 << QByteArray(":3") << QByteArray("wayland-x") << QByteArray(":4")
                                           << QByteArray("wayland-x") << false;
        QTest::newRow("Wayland, relative and absolute") << wayland << QByteArray() << QByteArray("wayland-x")
                                                        << QByteArray() << QByteArray("<runtime>/wayland-x") << true;
        QTest::newRow("Wayland, path written oddly") << wayland << QByteArray() << QByteArray("<runtime>/wayland-x")
                                                     << QByteArray() << QByteArray("<runtime>//./wayland-x") << true;
        QTest::newRow("Wayland beside two X displays") << wayland << QByteArray(":3") << QByteArray("wayland-x")
                                                       << QByteArray(":4") << QByteArray("wayland-x") << true;
        QTest::newRow("Wayland, unset is wayland-0")
            << wayland << QByteArray() << QByteArray() << QByteArray() << QByteArray("wayland-0") << true;
        QTest::newRow("Wayland, other sockets")
            << wayland << QByteArray() << QByteArray("wayland-x") << QByteArray() << QByteArray("wayland-y") << false;
    }

    void oneInstancePerDisplayInUse()
    {
        QFETCH(QString, platform);
        QFETCH(QByteArray, firstDisplay);
        QFETCH(QByteArray, firstWayland);
        QFETCH(QByteArray, secondDisplay);
        QFETCH(QByteArray, secondWayland);
        QFETCH(bool, same);
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        const EnvironmentScope scope{"XDG_RUNTIME_DIR", "XDG_SESSION_ID", "DISPLAY", "WAYLAND_DISPLAY"};
        const QByteArray runtimePath = QFile::encodeName(runtime.path());
        qputenv("XDG_RUNTIME_DIR", runtimePath);
        qputenv("XDG_SESSION_ID", "3");
        const auto setDisplays = [&](const QByteArray &display, QByteArray wayland) {
            qputenv("DISPLAY", display);
            wayland.replace("<runtime>", runtimePath);
            if (wayland.isEmpty())
                qunsetenv("WAYLAND_DISPLAY");
            else
                qputenv("WAYLAND_DISPLAY", wayland);
        };

        setDisplays(firstDisplay, firstWayland);
        SingleInstance running(SingleInstance::defaultName(platform));
        QCOMPARE(running.claim(), SingleInstance::Claim::Running);
        QSignalSpy reopen(&running, &SingleInstance::reopenRequested);
        setDisplays(secondDisplay, secondWayland);
        QCOMPARE(launchAgain(SingleInstance::defaultName(platform)), same ? handedOver : runs);
        QCOMPARE(reopen.count(), same ? 1 : 0);
    }

    // Without XDG_RUNTIME_DIR, and with Qt's own fallback refused, the socket goes into a
    // folder of this user's own with mode 0700, never into the shared temporary folder.
    void withoutARuntimeFolderAPrivateOneIsMade()
    {
        QTemporaryDir temporary;
        QVERIFY(temporary.isValid());
        const EnvironmentScope scope{"XDG_RUNTIME_DIR", "TMPDIR"};
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(temporary.path()));
        QFile refused(qtRuntimeFallback(temporary.path()));
        QVERIFY(refused.open(QIODevice::WriteOnly));
        refused.close();

        const QString name = SingleInstance::defaultName();
        QVERIFY(!name.isEmpty());
        const QString folder = QFileInfo(name).absolutePath();
        QVERIFY(folder != QFileInfo(temporary.path()).absoluteFilePath());
        QCOMPARE(QFileInfo(folder).absolutePath(), QFileInfo(temporary.path()).absoluteFilePath());
        struct stat info {
        };
        QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &info), 0);
        QVERIFY(S_ISDIR(info.st_mode));
        QCOMPARE(info.st_uid, ::getuid());
        QCOMPARE(info.st_mode & 0777, mode_t(0700));

        SingleInstance running(name);
        QCOMPARE(running.claim(), SingleInstance::Claim::Running);
        QCOMPARE(launchAgain(SingleInstance::defaultName()), handedOver);
    }

    // A fallback folder that someone else could have made or could enter is never used:
    // the app runs without hand-over instead, and listens nowhere.
    void aFolderOthersCouldReachIsNeverUsed_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("open to everyone") << QStringLiteral("open");
        QTest::newRow("a link to a private folder") << QStringLiteral("link");
        QTest::newRow("another user's") << QStringLiteral("foreign");
    }

    void aFolderOthersCouldReachIsNeverUsed()
    {
        QFETCH(QString, kind);
        if (kind == QLatin1String("foreign") && ::getuid() != 0)
            QSKIP("Only root can make a folder another user owns.");
        QTemporaryDir temporary;
        QVERIFY(temporary.isValid());
        const EnvironmentScope scope{"XDG_RUNTIME_DIR", "TMPDIR"};
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(temporary.path()));
        QFile refused(qtRuntimeFallback(temporary.path()));
        QVERIFY(refused.open(QIODevice::WriteOnly));
        refused.close();

        const QByteArray fallback = QFile::encodeName(temporary.path() + QStringLiteral("/varnelo-%1").arg(::getuid()));
        const QByteArray elsewhere = QFile::encodeName(temporary.path() + QStringLiteral("/elsewhere"));
        if (kind == QLatin1String("open")) {
            QCOMPARE(::mkdir(fallback.constData(), 0700), 0);
            QCOMPARE(::chmod(fallback.constData(), 0777), 0);
        } else if (kind == QLatin1String("link")) {
            QCOMPARE(::mkdir(elsewhere.constData(), 0700), 0);
            QCOMPARE(::symlink(elsewhere.constData(), fallback.constData()), 0);
        } else {
            QCOMPARE(::mkdir(fallback.constData(), 0700), 0);
            QCOMPARE(::chown(fallback.constData(), 65534, 65534), 0);
        }

        QCOMPARE(SingleInstance::defaultName(), QString());
        SingleInstance first(SingleInstance::defaultName());
        QCOMPARE(first.claim(), SingleInstance::Claim::Running);
        SingleInstance second(SingleInstance::defaultName());
        QCOMPARE(second.claim(), SingleInstance::Claim::Running);
        QVERIFY(QDir(QString::fromLocal8Bit(fallback))
                    .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                    .isEmpty());
        if (kind == QLatin1String("link"))
            QVERIFY(QDir(QString::fromLocal8Bit(elsewhere))
                        .isEmpty(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot));
    }

    // A later launch hands over only once the running instance has taken its request:
    // by then the instance has been asked to open its panel.
    void secondLaunchHandsOverToTheFirst()
    {
        SingleInstance first(m_name);
        QCOMPARE(first.claim(), SingleInstance::Claim::Running);
        QSignalSpy reopen(&first, &SingleInstance::reopenRequested);

        QCOMPARE(launchAgain(m_name), handedOver);
        QCOMPARE(reopen.count(), 1);
    }

    // A bare name lies in the temporary folder, where QLocalServer puts it.
    void leftoverSocketFromADeadInstanceIsTakenOver_data()
    {
        QTest::addColumn<bool>("bare");
        QTest::newRow("path") << false;
        QTest::newRow("bare name") << true;
    }

    void leftoverSocketFromADeadInstanceIsTakenOver()
    {
        QFETCH(bool, bare);
        const QString name = bare ? QFileInfo(m_name).fileName() : m_name;
        const QString path = bare ? QDir::tempPath() + QLatin1Char('/') + name : m_name;
        const auto removeBare = qScopeGuard([&] {
            if (bare) {
                QFile::remove(path);
                QFile::remove(path + QStringLiteral(".lock"));
            }
        });
        // A socket file nobody listens on, as a crashed instance leaves behind.
        QFile leftover(path);
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.close();

        SingleInstance instance(name);
        QCOMPARE(instance.claim(), SingleInstance::Claim::Running);
        QSignalSpy reopen(&instance, &SingleInstance::reopenRequested);
        QCOMPARE(launchAgain(name), handedOver);
        QCOMPARE(reopen.count(), 1);
    }

    void unrelatedBytesAreIgnored()
    {
        SingleInstance first(m_name);
        QCOMPARE(first.claim(), SingleInstance::Claim::Running);
        QSignalSpy reopen(&first, &SingleInstance::reopenRequested);

        QLocalSocket socket;
        socket.connectToServer(m_name);
        QVERIFY(socket.waitForConnected(2000));
        socket.write("open /etc/passwd\n");
        socket.waitForBytesWritten(2000);
        socket.disconnectFromServer();

        QCOMPARE(launchAgain(m_name), handedOver);
        QCOMPARE(reopen.count(), 1);
    }

    // An instance whose event loop is busy for a while (its queue of connections full)
    // is alive all the same: a later launch waits for it and hands over, rather than
    // taking its name and running as a second app beside it; and it waits asleep, not
    // trying again and again, so the processor time it takes stays a small part of the
    // time it waits.
    void aBusyInstanceIsWaitedForNotReplaced()
    {
        // The running instance: its queue filled by launches it has not yet taken, it
        // takes them only after 2.5 s, then reads what the later launch sent and answers.
        const QString script = QStringLiteral(R"(
import socket, sys, time
server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
server.bind(sys.argv[1])
server.listen(0)
queued = []
while True:
    waiting = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    waiting.setblocking(False)
    try:
        waiting.connect(sys.argv[1])
    except BlockingIOError:
        break
    queued.append(waiting)
print("busy", flush=True)
time.sleep(2.5)
for waiting in queued:
    waiting.close()
while True:
    connection, _ = server.accept()
    data = connection.recv(64)
    if data:
        print(data.decode().strip(), flush=True)
        connection.sendall(b"taken\n")
        connection.recv(64)
        break
)");
        QProcess running;
        running.start(QStringLiteral("python3"), {QStringLiteral("-c"), script, m_name});
        // However long a loaded machine takes to start python.
        QTRY_VERIFY_WITH_TIMEOUT(running.canReadLine() || running.state() == QProcess::NotRunning, hangLimitMs);
        QCOMPARE(running.readLine().trimmed(), QByteArray("busy"));

        SingleInstance later(m_name);
        const qint64 processorBefore = threadProcessorMs();
        QCOMPARE(later.claim(), SingleInstance::Claim::HandedOver);
        const qint64 processorUsed = threadProcessorMs() - processorBefore;
        QVERIFY(QFile::exists(m_name));
        QVERIFY(running.waitForFinished(hangLimitMs));
        QCOMPARE(running.readAll().trimmed(), QByteArray("reopen"));
        // Trying again at once takes the 2.5 s whole, or most of it on a loaded machine.
        QVERIFY2(processorUsed < 200, qPrintable(QStringLiteral("%1 ms of processor time").arg(processorUsed)));
    }

    // Launches that meet (a click beside the session's autostart) make one app: of
    // processes released at one moment to claim the name, exactly one runs as the
    // instance and every other hands over to it, round after round.
    void launchesThatMeetMakeOneInstance()
    {
        constexpr int rounds = 25;
        constexpr int launches = 8;
        for (int round = 0; round < rounds; ++round) {
            const QString name = m_folder->filePath(QStringLiteral("meet-%1.socket").arg(round));
            Barrier barrier;
            claimAtOneMoment(barrier, name, m_folder->filePath(QStringLiteral("barrier-%1").arg(round)), launches);
            if (QTest::currentTestFailed())
                return;

            QList<QByteArray> outcomes;
            QProcess *instance = nullptr;
            for (const auto &claimer : barrier.claimers) {
                const QByteArray outcome = awaitOutcome(*claimer);
                outcomes.append(outcome);
                if (outcome == runs)
                    instance = claimer.get();
            }
            QVERIFY2(
                outcomes.count(runs) == 1 && outcomes.count(handedOver) == launches - 1,
                qPrintable(QStringLiteral("round %1: %2").arg(round).arg(QString::fromLatin1(outcomes.join(", ")))));
            // The instance took the request of each of the others.
            QByteArray said;
            QTRY_COMPARE_WITH_TIMEOUT((said += instance->readAllStandardOutput()).count("reopen\n"), launches - 1,
                                      hangLimitMs);
        }
    }

    // A busy instance takes what waits for it once per turn of its event loop, each turn
    // here 2.5 s long. Launches that come together each wait for their own answer, not
    // for the answers of the launches before them: all of them are answered within a turn
    // or two and hand over, where in a line of turns the later ones would pass their 10 s.
    void launchesThatComeTogetherAreAnsweredTogether()
    {
        constexpr int launches = 6;
        const QString script = QStringLiteral(R"(
import socket, sys, time
server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
server.bind(sys.argv[1])
server.listen(16)
server.setblocking(False)
print("listening", flush=True)
waiting, answered = [], 0
while answered < int(sys.argv[2]):
    time.sleep(2.5)
    while True:
        try:
            connection, _ = server.accept()
        except BlockingIOError:
            break
        connection.setblocking(False)
        waiting.append(connection)
    for connection in list(waiting):
        try:
            request = connection.recv(64)
        except BlockingIOError:
            continue
        if request == b"reopen\n":
            connection.sendall(b"taken\n")
            answered += 1
            print("reopen", flush=True)
        connection.close()
        waiting.remove(connection)
)");
        QProcess running;
        running.start(QStringLiteral("python3"), {QStringLiteral("-c"), script, m_name, QString::number(launches)});
        const auto endIt = qScopeGuard([&] {
            running.kill();
            running.waitForFinished(hangLimitMs);
        });
        QTRY_VERIFY_WITH_TIMEOUT(running.canReadLine() || running.state() == QProcess::NotRunning, hangLimitMs);
        QCOMPARE(running.readLine().trimmed(), QByteArray("listening"));

        Barrier barrier;
        claimAtOneMoment(barrier, m_name, m_folder->filePath(QStringLiteral("barrier")), launches);
        if (QTest::currentTestFailed())
            return;

        QList<QByteArray> outcomes;
        for (const auto &claimer : barrier.claimers)
            outcomes.append(awaitOutcome(*claimer));
        QVERIFY2(outcomes.count(handedOver) == launches, qPrintable(QString::fromLatin1(outcomes.join(", "))));
        QVERIFY(running.waitForFinished(hangLimitMs));
        QCOMPARE(running.readAllStandardOutput().count("reopen\n"), launches);
    }

    // A running instance that is stopped still has its queue take a connection, but never
    // reads the request: the launch learns that within its limit and says it could not
    // hand over, and leaves the name to the instance. Once it runs again the instance drops
    // that request, whose launch has gone (the panel never opens out of nowhere), and takes
    // the next launch's.
    void aStoppedInstanceIsReportedNotHandedOver()
    {
        QProcess instance;
        instance.start(QStringLiteral(INSTANCE_CLAIMER), {m_name});
        QCOMPARE(awaitOutcome(instance), runs);
        const auto pid = pid_t(instance.processId());
        const auto endIt = qScopeGuard([&] {
            ::kill(pid, SIGCONT);
            instance.kill();
            instance.waitForFinished(hangLimitMs);
        });
        QCOMPARE(::kill(pid, SIGSTOP), 0);
        QTRY_COMPARE_WITH_TIMEOUT(ProcessState::of(pid), 'T', hangLimitMs);

        SingleInstance later(m_name);
        later.setHandOverLimit(std::chrono::milliseconds(1500));
        QCOMPARE(later.claim(), SingleInstance::Claim::NotHandedOver);
        QVERIFY(QFile::exists(m_name));

        QCOMPARE(::kill(pid, SIGCONT), 0);
        QByteArray said;
        QByteArray logged;
        QTRY_VERIFY_WITH_TIMEOUT((said += instance.readAllStandardOutput()).contains("reopen\n") ||
                                     (logged += instance.readAllStandardError()).contains("no longer waits"),
                                 hangLimitMs);
        QCOMPARE(said, QByteArray());
        QCOMPARE(launchAgain(m_name), handedOver);
        QTRY_COMPARE_WITH_TIMEOUT(said += instance.readAllStandardOutput(), QByteArray("reopen\n"), hangLimitMs);
    }

    // However deep the runtime folder (the Wayland socket's path is a part of the name, so
    // it counts twice there), launches on one display make one app: the socket's path fits
    // a local socket's address, in the runtime folder under a short name, else in this
    // user's own temporary folder. Where neither fits, the app says so and runs alone.
    // "where" is the folder the socket lies in, "" for none.
    void aDeepRuntimeFolderStillMakesOneApp_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<int>("runtimeLength");
        QTest::addColumn<int>("temporaryLength");
        QTest::addColumn<QString>("where");
        const QString x11 = QStringLiteral("xcb");
        const QString wayland = QStringLiteral("wayland");
        const QString runtime = QStringLiteral("runtime");
        const QString temporary = QStringLiteral("temporary");
        QTest::newRow("X, short folder") << x11 << 40 << 40 << runtime;
        QTest::newRow("Wayland, short folder") << wayland << 40 << 40 << runtime;
        QTest::newRow("X, folder of 80") << x11 << 80 << 40 << runtime;
        QTest::newRow("Wayland, folder of 70") << wayland << 70 << 40 << runtime;
        QTest::newRow("X, folder of 105") << x11 << 105 << 40 << temporary;
        QTest::newRow("Wayland, folder of 105") << wayland << 105 << 40 << temporary;
        QTest::newRow("Wayland, folder of 200") << wayland << 200 << 40 << temporary;
        QTest::newRow("both folders of 105") << wayland << 105 << 105 << QString();
    }

    void aDeepRuntimeFolderStillMakesOneApp()
    {
        QFETCH(QString, platform);
        QFETCH(int, runtimeLength);
        QFETCH(int, temporaryLength);
        QFETCH(QString, where);
        QTemporaryDir base;
        QVERIFY(base.isValid());
        const QString runtime = folderOfLength(base.path(), QStringLiteral("r"), runtimeLength);
        const QString temporary = folderOfLength(base.path(), QStringLiteral("t"), temporaryLength);
        QVERIFY(!runtime.isEmpty() && !temporary.isEmpty());
        const EnvironmentScope scope{"XDG_RUNTIME_DIR", "XDG_SESSION_ID", "DISPLAY", "WAYLAND_DISPLAY", "TMPDIR"};
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        qputenv("TMPDIR", QFile::encodeName(temporary));
        qputenv("XDG_SESSION_ID", "3");
        qputenv("DISPLAY", ":3");
        qputenv("WAYLAND_DISPLAY", "wayland-0");

        if (where.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("longer than 107 bytes")));
        const QString name = SingleInstance::defaultName(platform);
        if (where.isEmpty()) {
            QCOMPARE(name, QString());
            return;
        }
        QVERIFY2(QFile::encodeName(name).size() < 108, qPrintable(name));
        const QString folder = where == QLatin1String("runtime") ? runtime : temporary;
        QVERIFY2(name.startsWith(folder + QLatin1Char('/')), qPrintable(name));

        SingleInstance running(name);
        QCOMPARE(running.claim(), SingleInstance::Claim::Running);
        QSignalSpy reopen(&running, &SingleInstance::reopenRequested);
        QCOMPARE(launchAgain(SingleInstance::defaultName(platform)), handedOver);
        QCOMPARE(reopen.count(), 1);
        // Another display keeps an app of its own.
        qputenv("DISPLAY", ":4");
        qputenv("WAYLAND_DISPLAY", "wayland-1");
        QCOMPARE(launchAgain(SingleInstance::defaultName(platform)), runs);
        QCOMPARE(reopen.count(), 1);
    }

    // A name too long for a socket is said in the log, and the launch runs without hand-over.
    void aNameTooLongForASocketIsLogged()
    {
        const QString name = m_folder->filePath(QString(120, QLatin1Char('n')));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("longer than 107 bytes")));
        SingleInstance first(name);
        QCOMPARE(first.claim(), SingleInstance::Claim::Running);
    }

private:
    // How a launch in a process of its own claimed `name` (a line from the claimer). This
    // process's event loop runs meanwhile, so an instance here can answer it. A launch that
    // became the running instance is ended once it says so.
    static QByteArray launchAgain(const QString &name)
    {
        QProcess launch;
        launch.start(QStringLiteral(INSTANCE_CLAIMER), {name});
        const QByteArray outcome = awaitOutcome(launch);
        launch.kill();
        launch.waitForFinished(hangLimitMs);
        return outcome;
    }

    // The first line a claimer wrote after "ready": "ended" when it ended without one,
    // "no answer" when it wrote none in time. The event loop runs meanwhile.
    static QByteArray awaitOutcome(QProcess &claimer)
    {
        std::optional<QByteArray> outcome;
        QTest::qWaitFor(
            [&] {
                while (!outcome && claimer.canReadLine()) {
                    const QByteArray line = claimer.readLine().trimmed();
                    if (line != "ready")
                        outcome = line;
                }
                if (!outcome && claimer.state() == QProcess::NotRunning && !claimer.canReadLine())
                    outcome = QByteArrayLiteral("ended");
                return outcome.has_value();
            },
            hangLimitMs);
        return outcome.value_or(QByteArrayLiteral("no answer"));
    }

    // Launches held at a FIFO until they are released at one moment. Going, it lets
    // them on and ends those still running.
    struct Barrier {
        std::vector<std::unique_ptr<QProcess>> claimers;
        int release = -1;
        Barrier() = default;
        Barrier(const Barrier &) = delete;
        Barrier &operator=(const Barrier &) = delete;
        ~Barrier()
        {
            if (release >= 0)
                ::close(release);
            for (const auto &claimer : claimers) {
                claimer->kill();
                claimer->waitForFinished(hangLimitMs);
            }
        }
    };

    // Starts `launches` claimers of `name`, each waiting at a FIFO made at `fifo`, and
    // releases them all at once when every one of them is asleep there.
    static void claimAtOneMoment(Barrier &barrier, const QString &name, const QString &fifo, int launches)
    {
        const QByteArray path = QFile::encodeName(fifo);
        QCOMPARE(::mkfifo(path.constData(), 0600), 0);
        for (int launch = 0; launch < launches; ++launch) {
            barrier.claimers.push_back(std::make_unique<QProcess>());
            barrier.claimers.back()->start(QStringLiteral(INSTANCE_CLAIMER), {name, fifo});
        }
        // Every one of them asleep at the barrier, in its open of the FIFO.
        for (const auto &claimer : barrier.claimers) {
            QVERIFY(claimer->waitForStarted(hangLimitMs));
            QTRY_VERIFY_WITH_TIMEOUT(waitsForAWriter(claimer->processId()), hangLimitMs);
        }
        // Opening the FIFO's other end wakes them all at once.
        barrier.release = ::open(path.constData(), O_RDWR | O_CLOEXEC);
        QVERIFY(barrier.release >= 0);
    }

    // The process sleeps in an open of a FIFO that has no writer yet.
    static bool waitsForAWriter(qint64 pid)
    {
        QFile wchan(QStringLiteral("/proc/%1/wchan").arg(pid));
        return wchan.open(QIODevice::ReadOnly) && ProcessState::of(pid) == 'S' && wchan.readAll() == "wait_for_partner";
    }

    // A folder of mode 0700 under `base` whose path is `length` characters long, or none
    // when `base` is already too long for it.
    static QString folderOfLength(const QString &base, const QString &prefix, int length)
    {
        QString path = QDir(base).filePath(prefix);
        const qsizetype pad = length - path.size();
        if (pad < 0)
            return {};
        path += QString(pad, QLatin1Char('d'));
        if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0)
            return {};
        return path;
    }

    // The processor time this thread has used, in milliseconds.
    static qint64 threadProcessorMs()
    {
        rusage usage{};
        ::getrusage(RUSAGE_THREAD, &usage);
        return (qint64(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000 +
               (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
    }

    static constexpr int hangLimitMs = 30000;
    inline static const QByteArray runs = QByteArrayLiteral("running");
    inline static const QByteArray handedOver = QByteArrayLiteral("handed over");

    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_name;
};

VARNELO_TEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
