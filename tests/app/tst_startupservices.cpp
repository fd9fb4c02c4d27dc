#include "app/AppDelegate.h"
#include "app/StatusItem.h"
#include "app/StatusPanelController.h"
#include "codes/store/CodesLockTriggers.h"
#include "core/SwitchStore.h"
#include "platform/Preferences.h"
#include "platform/SessionBus.h"
#include "platform/SystemBus.h"
#include "support/FakeExecutable.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>

#include <sys/stat.h>

namespace {

// A bus that takes connections and never says a word: no greeting, no reply. Until it is
// told to pass everything on to a real bus, from the first byte a client sent.
class SilentBus : public QObject
{
public:
    bool listen(const QString &path)
    {
        connect(&m_server, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket *client = m_server.nextPendingConnection()) {
                ++connectionsMade;
                connect(client, &QLocalSocket::disconnected, this, [this] { ++connectionsClosed; });
                connect(client, &QLocalSocket::readyRead, client, [this, client] {
                    if (QLocalSocket *upstream = m_upstreams.value(client))
                        upstream->write(client->readAll());
                    else
                        m_heard[client].append(client->readAll());
                });
                if (!m_relayTo.isEmpty())
                    relay(client);
            }
        });
        return m_server.listen(path);
    }

    // Goes away without having answered anything.
    void shutDown()
    {
        for (QLocalSocket *client : m_server.findChildren<QLocalSocket *>())
            client->abort();
        m_server.close();
    }

    // From now on every client talks to the bus listening at `path`.
    void startAnswering(const QString &path)
    {
        m_relayTo = path;
        for (QLocalSocket *client : m_server.findChildren<QLocalSocket *>())
            relay(client);
    }

    std::atomic_int connectionsMade = 0;
    std::atomic_int connectionsClosed = 0;

private:
    void relay(QLocalSocket *client)
    {
        auto *upstream = new QLocalSocket(client);
        m_upstreams.insert(client, upstream);
        connect(upstream, &QLocalSocket::readyRead, client, [client, upstream] { client->write(upstream->readAll()); });
        connect(upstream, &QLocalSocket::disconnected, client, &QLocalSocket::disconnectFromServer);
        upstream->connectToServer(m_relayTo);
        upstream->write(m_heard.take(client));
        upstream->write(client->readAll());
    }

    // A child, so it moves to another thread with the bus.
    QLocalServer m_server{this};
    QString m_relayTo;
    QHash<QLocalSocket *, QLocalSocket *> m_upstreams;
    QHash<QLocalSocket *, QByteArray> m_heard;
};

} // namespace

// Start-up on a desktop whose services are there but do not answer: a session bus that
// accepts the connection and stays silent, and a sound server whose pactl hangs. The
// status item must not wait for either; each switch that depends on one joins when its
// service answers, or never.
class TestStartupServices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Before anything in this process reaches for the session bus.
        const QString busPath = m_home.filePath(QStringLiteral("bus"));
        QVERIFY(m_bus.listen(busPath));
        // The real bus the test runs on stands in for the system bus, once it answers.
        const QByteArray realBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        QVERIFY2(realBus.startsWith("unix:path="), "the test needs its private bus at a socket path");
        m_realBusPath = QFile::decodeName(realBus.mid(int(qstrlen("unix:path="))).split(',').first());
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(busPath));
        // On a thread of its own: the application's calls on the GUI thread may wait for
        // an answer, which must not wait for the GUI thread in turn.
        const QString systemBusPath = m_home.filePath(QStringLiteral("system-bus"));
        m_systemBus.moveToThread(&m_systemBusThread);
        m_systemBusThread.start();
        bool listening = false;
        QMetaObject::invokeMethod(
            &m_systemBus, [&] { listening = m_systemBus.listen(systemBusPath); }, Qt::BlockingQueuedConnection);
        QVERIFY(listening);
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + QFile::encodeName(systemBusPath));
        // A sound server's socket, so the microphone is looked for at all.
        const QString runtime = m_home.filePath(QStringLiteral("run"));
        QVERIFY(QDir().mkpath(runtime + QStringLiteral("/pulse")));
        QFile socketStandIn(runtime + QStringLiteral("/pulse/native"));
        QVERIFY(socketStandIn.open(QIODevice::WriteOnly));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("state"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
    }

    void theStatusItemWaitsForNoService()
    {
        // pactl answers only when the test writes the sound server's answer into the pipe.
        const QString answer = m_home.filePath(QStringLiteral("pactl-answer"));
        QCOMPARE(::mkfifo(QFile::encodeName(answer).constData(), 0600), 0);
        FakeExecutable pactl(QStringLiteral("echo \"$1\" >> \"$FAKE_LOG\"\n"
                                            "case \"$1\" in\n"
                                            "get-default-source) read -r name < '%1'; echo \"$name\" ;;\n"
                                            "*) exit 1 ;;\n"
                                            "esac\n")
                                 .arg(answer),
                             QStringLiteral("pactl"));
        pactl.installAs(ToolPaths::Tool::Pactl);

        Preferences prefs;
        prefs.setBool(AppDelegate::onboardingCompletedKey, true);
        prefs.setString(QStringLiteral("network.publicAddressEndpoint"), QStringLiteral("http://127.0.0.1:9/"));
        AppDelegate delegate(prefs);
        delegate.applicationDidFinishLaunching();

        // The item is there while both services are still being asked.
        QVERIFY(delegate.panelController()->statusItem());
        // Qt's connection, and GLib's shared one once the desktop settings reach for it.
        QTRY_VERIFY(m_bus.connectionsMade >= 1);
        QTRY_COMPARE(pactl.log(), QStringLiteral("get-default-source\n"));
        QCOMPARE(m_bus.connectionsClosed.load(), 0);
        QVERIFY(SessionBus::isPending());
        QVERIFY(!delegate.store().registered(SwitchID::muteMicrophone));
        QVERIFY(!delegate.store().registered(SwitchID::keepAwake));

        // The sound server answers late: Mute Microphone joins then.
        QFile pipe(answer);
        QVERIFY(pipe.open(QIODevice::WriteOnly));
        pipe.write("alsa_input.usb-microphone\n");
        pipe.close();
        QTRY_VERIFY(delegate.store().registered(SwitchID::muteMicrophone));

        // The bus goes away without a word: what needs it never joins, and the app goes on.
        m_bus.shutDown();
        QTRY_VERIFY(!SessionBus::isPending());
        QVERIFY(!delegate.store().registered(SwitchID::keepAwake));
        QCOMPARE(SessionBus::connection().isConnected(), false);

        // The system bus has not said a word all along: the lock triggers are there
        // without logind's, and nothing waited for it.
        QTRY_VERIFY(delegate.codesLockTriggers());
        QCOMPARE(m_systemBus.connectionsMade.load(), 1);
        QCOMPARE(m_systemBus.connectionsClosed.load(), 0);
        QVERIFY(SystemBus::isPending());
        QVERIFY(!delegate.codesLockTriggers()->hearsLogind());
        QCOMPARE(SystemBus::connection().isConnected(), false);

        // It answers late: logind's sources join then.
        QMetaObject::invokeMethod(
            &m_systemBus, [this] { m_systemBus.startAnswering(m_realBusPath); }, Qt::BlockingQueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(!SystemBus::isPending(), 20000);
        QVERIFY(SystemBus::connection().isConnected());
        QTRY_VERIFY(delegate.codesLockTriggers()->hearsLogind());
    }

    void cleanupTestCase()
    {
        QThread *home = thread();
        QMetaObject::invokeMethod(
            &m_systemBus,
            [this, home] {
                m_systemBus.shutDown();
                m_systemBus.moveToThread(home);
            },
            Qt::BlockingQueuedConnection);
        m_systemBusThread.quit();
        m_systemBusThread.wait();
    }

private:
    QTemporaryDir m_home;
    SilentBus m_bus;
    SilentBus m_systemBus;
    QThread m_systemBusThread;
    QString m_realBusPath;
};

VARNELO_TEST_MAIN(TestStartupServices)
#include "tst_startupservices.moc"
