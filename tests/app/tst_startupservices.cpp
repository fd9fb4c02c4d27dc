#include "app/AppDelegate.h"
#include "app/StatusItem.h"
#include "app/StatusPanelController.h"
#include "core/SwitchStore.h"
#include "platform/Preferences.h"
#include "platform/SessionBus.h"
#include "support/FakeExecutable.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// A session bus that takes connections and never says a word: no greeting, no reply.
class SilentBus : public QObject
{
public:
    bool listen(const QString &path)
    {
        connect(&m_server, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket *client = m_server.nextPendingConnection()) {
                ++connectionsMade;
                connect(client, &QLocalSocket::disconnected, this, [this] { ++connectionsClosed; });
                connect(client, &QLocalSocket::readyRead, client, [client] { client->readAll(); });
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

    int connectionsMade = 0;
    int connectionsClosed = 0;

private:
    QLocalServer m_server;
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
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(busPath));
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
        // Our own connection, and GLib's shared one where the GSettings schemas are there.
        QTRY_VERIFY(m_bus.connectionsMade >= 1);
        QTRY_COMPARE(pactl.log(), QStringLiteral("get-default-source\n"));
        QCOMPARE(m_bus.connectionsClosed, 0);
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
    }

private:
    QTemporaryDir m_home;
    SilentBus m_bus;
};

VARNELO_TEST_MAIN(TestStartupServices)
#include "tst_startupservices.moc"
