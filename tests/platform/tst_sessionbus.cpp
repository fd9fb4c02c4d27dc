#include "platform/SessionBus.h"
#include "support/FakeNotificationDaemon.h"
#include "support/FakeStatusNotifierWatcher.h"
#include "support/PrivateBus.h"
#include "support/TestMain.h"

#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <csignal>

using namespace std::chrono_literals;

namespace {

constexpr int hangLimitMs = 20000;

// A child's lines so far, read as they come.
class ChildLines
{
public:
    explicit ChildLines(QProcess &child)
        : m_child(child)
    {}
    bool has(const QByteArray &line)
    {
        while (m_child.canReadLine())
            m_lines.append(m_child.readLine().trimmed());
        return m_lines.contains(line);
    }
    [[nodiscard]] QByteArray all() const { return m_lines.join(' '); }

private:
    QProcess &m_child;
    QByteArrayList m_lines;
};

} // namespace

// The check made before the application starts: whether the session bus answers its
// greeting at all. The test runs on a private bus of its own. And GLib's shared session
// connection, which raises SIGTERM when the bus goes away: a process using the desktop
// settings keeps running instead, on a private bus the test ends.
class TestSessionBus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        m_busAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        QVERIFY2(!m_busAddress.isEmpty(), "the test needs its private bus");
        // Takes connections and never says a word.
        QVERIFY(m_silent.listen(m_folder.filePath(QStringLiteral("silent"))));
    }

    void cleanup() { qputenv("DBUS_SESSION_BUS_ADDRESS", m_busAddress); }

    void aRunningBusAnswers() { QVERIFY(SessionBus::answersWithin(m_busAddress, 5000ms)); }

    void aSilentOrMissingBusDoesNot_data()
    {
        QTest::addColumn<QByteArray>("address");
        QTest::newRow("silent") << "unix:path=" + QFile::encodeName(m_silent.fullServerName());
        QTest::newRow("no socket") << "unix:path=" + QFile::encodeName(m_folder.filePath(QStringLiteral("none")));
        QTest::newRow("no address of a known kind") << QByteArray("disabled:");
    }

    void aSilentOrMissingBusDoesNot()
    {
        QFETCH(QByteArray, address);
        QVERIFY(!SessionBus::answersWithin(address, 200ms));
    }

    // A silent bus is replaced by none for the whole process; a running one is kept.
    void onlyABusThatAnswersIsKept()
    {
        QVERIFY(SessionBus::keepOnlyIfItAnswers(5000ms));
        QCOMPARE(qgetenv("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);

        const QByteArray silent = "unix:path=" + QFile::encodeName(m_silent.fullServerName());
        qputenv("DBUS_SESSION_BUS_ADDRESS", silent);
        QVERIFY(!SessionBus::keepOnlyIfItAnswers(200ms));
        const QByteArray replaced = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        QVERIFY(replaced != silent);
        QVERIFY(!SessionBus::answersWithin(replaced, 200ms));
    }

    void theBusGoingAwayDoesNotEndTheProcess()
    {
        QProcess bus;
        bus.start(QStringLiteral("dbus-daemon"), PrivateBus::daemonArguments());
        QVERIFY2(bus.waitForStarted(hangLimitMs), "dbus-daemon did not start (Debian's dbus-bin, which "
                                                  "scripts/install-deps installs)");
        QTRY_VERIFY_WITH_TIMEOUT(bus.canReadLine(), hangLimitMs);
        const QString address = QString::fromUtf8(bus.readLine()).trimmed();
        QVERIFY(!address.isEmpty());

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        child.setProcessEnvironment(environment);
        child.start(QStringLiteral(SESSION_BUS_CHILD), {});
        QVERIFY(child.waitForStarted(hangLimitMs));
        QTRY_VERIFY_WITH_TIMEOUT(child.canReadLine(), hangLimitMs);
        QCOMPARE(child.readLine().trimmed(), QByteArray("ready"));

        bus.kill();
        QVERIFY(bus.waitForFinished(hangLimitMs));
        QVERIFY(child.waitForFinished(hangLimitMs));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(child.readAllStandardOutput().trimmed(), QByteArray("closed"));
    }

    // A bus busy at login answers seconds after the launch has gone on without it. The
    // launch holds up nothing meanwhile, and once the bus answers the app is on it as if it
    // had answered at once: its tray item is listed by the tray's watcher, a notification
    // posted before is shown, and GLib (the keyring client's way to the bus) reaches it. The
    // bus is a dbus-daemon of the test's own, stopped across the launch and let go after the
    // row's delay; one never let go is waited for without end and holds up nothing. The
    // desktop's settings go through dconf, whose service runs on that bus: they read true
    // while the bus is waited for, and once it answers a change is kept.
    void aLateBusIsUsedOnceItAnswers_data()
    {
        QTest::addColumn<int>("answersAfterMs");
        QTest::newRow("answers after 2 s") << 2000;
        QTest::newRow("answers after 20 s") << 20000;
        QTest::newRow("never answers") << -1;
    }

    void aLateBusIsUsedOnceItAnswers()
    {
        QFETCH(int, answersAfterMs);
        QProcess bus;
        bus.start(QStringLiteral("dbus-daemon"), PrivateBus::daemonArguments());
        QVERIFY2(bus.waitForStarted(hangLimitMs), "dbus-daemon did not start");
        QTRY_VERIFY_WITH_TIMEOUT(bus.canReadLine(), hangLimitMs);
        const QString address = QString::fromUtf8(bus.readLine()).trimmed();
        QVERIFY(!address.isEmpty());
        const auto endBus = qScopeGuard([&bus] {
            ::kill(pid_t(bus.processId()), SIGCONT);
            bus.kill();
            bus.waitForFinished(hangLimitMs);
        });

        // A panel's tray and a notification server on that bus, each on a connection of
        // its own made before the bus stops.
        const QString trayConnection = QStringLiteral("late-bus-tray");
        QVERIFY(QDBusConnection::connectToBus(address, trayConnection).isConnected());
        QVERIFY(QDBusConnection::connectToBus(address, FakeNotificationDaemon::connectionName).isConnected());
        const auto endConnections = qScopeGuard([trayConnection] {
            QDBusConnection::disconnectFromBus(trayConnection);
            QDBusConnection::disconnectFromBus(FakeNotificationDaemon::connectionName);
        });
        FakeStatusNotifierWatcher tray(trayConnection);
        QVERIFY(tray.appear());
        FakeNotificationDaemon notifications(QDBusConnection(FakeNotificationDaemon::connectionName));
        QVERIFY(notifications.registerOnBus());

        // dconf's service on that bus, over settings of the test's own, where the user has
        // chosen a dark appearance and no animations.
        QTemporaryDir settingsHome;
        QVERIFY(settingsHome.isValid());
        QProcessEnvironment settingsEnvironment = QProcessEnvironment::systemEnvironment();
        settingsEnvironment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        settingsEnvironment.insert(QStringLiteral("XDG_CONFIG_HOME"), settingsHome.filePath(QStringLiteral("config")));
        settingsEnvironment.insert(QStringLiteral("XDG_RUNTIME_DIR"), settingsHome.path());
        settingsEnvironment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("dconf"));
        QProcess dconf;
        dconf.setProcessEnvironment(settingsEnvironment);
        dconf.start(QStringLiteral(DCONF_SERVICE), {});
        QVERIFY2(dconf.waitForStarted(hangLimitMs), "dconf-service did not start (Debian's dconf-service, which "
                                                    "scripts/install-deps installs)");
        const auto endDconf = qScopeGuard([&dconf] {
            dconf.kill();
            dconf.waitForFinished(hangLimitMs);
        });
        QTRY_VERIFY_WITH_TIMEOUT(
            QDBusConnection(trayConnection).interface()->isServiceRegistered(QStringLiteral("ca.desrt.dconf")),
            hangLimitMs);
        const auto setting = [&settingsEnvironment](const QStringList &arguments) {
            QProcess gsettings;
            gsettings.setProcessEnvironment(settingsEnvironment);
            gsettings.start(QStringLiteral("gsettings"), arguments);
            if (!gsettings.waitForFinished(hangLimitMs) || gsettings.exitCode() != 0)
                return QByteArray("gsettings failed: ") + gsettings.readAllStandardError();
            return gsettings.readAllStandardOutput().trimmed();
        };
        const QString interface = QStringLiteral("org.gnome.desktop.interface");
        const QString color = QStringLiteral("org.gnome.settings-daemon.plugins.color");
        QCOMPARE(
            setting({QStringLiteral("set"), interface, QStringLiteral("color-scheme"), QStringLiteral("prefer-dark")}),
            QByteArray());
        QCOMPARE(
            setting({QStringLiteral("set"), interface, QStringLiteral("enable-animations"), QStringLiteral("false")}),
            QByteArray());

        QCOMPARE(::kill(pid_t(bus.processId()), SIGSTOP), 0);
        // Before the fakes leave the bus, which they do by asking it.
        const auto continueBus = qScopeGuard([&bus] { ::kill(pid_t(bus.processId()), SIGCONT); });
        QProcess child;
        QProcessEnvironment environment = settingsEnvironment;
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer sinceLaunch;
        sinceLaunch.start();
        child.start(QStringLiteral(LATE_SESSION_BUS_CHILD), {});
        QVERIFY(child.waitForStarted(hangLimitMs));
        const auto endChild = qScopeGuard([&child] {
            child.kill();
            child.waitForFinished(hangLimitMs);
        });
        ChildLines lines(child);

        // With the bus stopped: the launch goes on, and the trays are known without it, so
        // the strip can stand in.
        QTRY_VERIFY_WITH_TIMEOUT(lines.has("trays known"), hangLimitMs);
        QVERIFY2(lines.has("waited for"), lines.all().constData());
        QVERIFY2(!lines.has("bus settled 1"), lines.all().constData());
        QVERIFY(tray.registrants().isEmpty());
        QVERIFY(notifications.notifyCalls.isEmpty());
        // What the user chose, read without the bus.
        QTRY_VERIFY2_WITH_TIMEOUT(lines.has("dark at launch 1"), lines.all().constData(), hangLimitMs);
        QTRY_VERIFY2_WITH_TIMEOUT(lines.has("animations at launch 0"), lines.all().constData(), hangLimitMs);

        // Night Light switched on at launch: a success only if dconf kept it.
        const auto earlyWriteTold = [&lines, &setting, &color] {
            const QByteArray stored = setting({QStringLiteral("get"), color, QStringLiteral("night-light-enabled")});
            if (lines.has("early night light 1"))
                return stored == "true" ? QByteArray() : "said kept, stored " + stored;
            if (lines.has("early night light 0"))
                return stored == "false" ? QByteArray() : "said refused, stored " + stored;
            return QByteArray("no answer: ") + lines.all();
        };

        if (answersAfterMs < 0) {
            // Waited for while the child runs on: nothing ends the wait with a verdict that
            // there is no bus, and a change asked for meanwhile is refused once its wait ends.
            QTest::qWait(3000);
            QCOMPARE(child.state(), QProcess::Running);
            QVERIFY2(!lines.has("bus settled 0") && !lines.has("bus settled 1"), lines.all().constData());
            QTRY_VERIFY2_WITH_TIMEOUT(lines.has("early night light 0"), lines.all().constData(), hangLimitMs);
            QCOMPARE(::kill(pid_t(bus.processId()), SIGCONT), 0);
            QCOMPARE(earlyWriteTold(), QByteArray());
            return;
        }
        QTest::qWait(int(std::max<qint64>(0, answersAfterMs - sinceLaunch.elapsed())));
        QCOMPARE(child.state(), QProcess::Running);
        QCOMPARE(::kill(pid_t(bus.processId()), SIGCONT), 0);

        QTRY_VERIFY2_WITH_TIMEOUT(lines.has("bus settled 1"), lines.all().constData(), hangLimitMs);
        QTRY_VERIFY2_WITH_TIMEOUT(lines.has("glib 1"), lines.all().constData(), hangLimitMs);
        QTRY_VERIFY2_WITH_TIMEOUT(lines.has("kept"), lines.all().constData(), hangLimitMs);
        // The tray item registers with the tray, which lists it.
        QTRY_VERIFY2_WITH_TIMEOUT(lines.has("item listed"), lines.all().constData(), hangLimitMs);
        QCOMPARE(tray.registrants().size(), 1);
        // The notification posted at launch is shown now.
        QTRY_COMPARE_WITH_TIMEOUT(notifications.notifyCalls.size(), 1, hangLimitMs);
        QCOMPARE(notifications.notifyCalls.constFirst().summary, QStringLiteral("Posted at launch"));
        // A change once the bus answered reaches dconf and is kept.
        QTRY_VERIFY2_WITH_TIMEOUT(lines.has("late dark off 1"), lines.all().constData(), hangLimitMs);
        QCOMPARE(setting({QStringLiteral("get"), interface, QStringLiteral("color-scheme")}), QByteArray("'default'"));
        QTRY_VERIFY2_WITH_TIMEOUT(lines.has("early night light 0") || lines.has("early night light 1"),
                                  lines.all().constData(), hangLimitMs);
        QCOMPARE(earlyWriteTold(), QByteArray());
        QCOMPARE(child.state(), QProcess::Running);
    }

private:
    QTemporaryDir m_folder;
    QByteArray m_busAddress;
    QLocalServer m_silent;
};

VARNELO_TEST_MAIN(TestSessionBus)
#include "tst_sessionbus.moc"
