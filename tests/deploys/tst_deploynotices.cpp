/*
 * Sends a finished Netlify deploy's notice through the freedesktop notification client to a fake
 * daemon on its own bus connection, and checks the body the daemon receives. Each data row sets
 * the daemon's advertised capabilities first. The watch fixture then polls its local server, sees
 * the deploy vanish, asks how it ended and posts the notice.
 */
#include "WatchFixture.h"
#include "platform/linux/FreedesktopNotifications.h"
#include "support/FakeNotificationDaemon.h"
#include "support/TestMain.h"

#include <QDBusConnection>

// A finished deploy's notice, from the watch state through the desktop's notification
// service to a fake daemon on the test's private bus: what the daemon receives is the
// platform's text, escaped once where the daemon reads markup and untouched where not.
class TestDeployNotices : public QObject
{
    Q_OBJECT

private:
    // Recreated for every test function in init and stopped in cleanup, so each row starts with an
    // empty list of calls.
    std::unique_ptr<FakeNotificationDaemon> m_daemon;

private Q_SLOTS:
    void initTestCase()
    {
        // Stops before any row runs when no session bus is configured or reachable.
        QVERIFY2(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"), "needs a private session bus");
        QVERIFY(QDBusConnection::sessionBus().isConnected());
    }

    void init()
    {
        m_daemon = FakeNotificationDaemon::startOnItsOwnConnection();
        QVERIFY(m_daemon);
    }

    void cleanup() { FakeNotificationDaemon::stop(m_daemon); }

    void aCommitMessageReachesTheDesktopAsItsText_data()
    {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("body");
        QTest::newRow("daemon reads markup")
            << QStringList{QStringLiteral("body"), QStringLiteral("body-markup")}
            << QStringLiteral("Netlify \u00b7 0123456 \u00b7 a &amp;&amp; b &lt;i&gt;now&lt;/i&gt;");
        QTest::newRow("daemon shows plain text")
            << QStringList{QStringLiteral("body")} << QStringLiteral("Netlify \u00b7 0123456 \u00b7 a && b <i>now</i>");
    }

    void aCommitMessageReachesTheDesktopAsItsText()
    {
        QFETCH(QStringList, capabilities);
        // With "body-markup" advertised, the expected body has &, < and > escaped once; with only
        // "body", the platform's text passes through unchanged.
        m_daemon->capabilities = capabilities;
        FreedesktopNotifications notices;
        // Hands the D-Bus notification client to the fixture, so the notice goes to the fake
        // daemon.
        WatchFixture f(nullptr, &notices);
        QVERIFY(f.server.isListening());
        const DeployPlatform netlify = DeployPlatform::netlify;
        f.connect({netlify});
        f.server.respondJson(
            "GET", f.path(netlify, "/active"),
            R"([{"id":"d1","app":"shop","phase":"building","commit":"0123456789","message":"a && b <i>now</i>"}])");
        f.state->setEnabled(true);
        QTRY_VERIFY(!f.state->isRefreshing() && f.clock.nextMoment().has_value());
        QCOMPARE(f.state->deployments().size(), 1);

        // The next pass finds it gone and asks how it ended.
        f.server.respondJson("GET", f.path(netlify, "/active"), "[]");
        f.server.respondJson("GET", f.path(netlify, "/outcome/d1"), R"({"outcome":"succeeded"})");
        // After 29 s the loop's intermediate pass has run, and the moment it arms next is at least
        // 29 s past the first poll, so that pass polls Netlify again.
        f.clock.advance(std::chrono::seconds(29));
        QTRY_VERIFY(!f.state->isRefreshing() && f.clock.nextMoment().has_value());
        f.clock.advanceTo(*f.clock.nextMoment());
        // QTRY is needed because the notice reaches the daemon over D-Bus some time after the
        // pass.
        QTRY_COMPARE(m_daemon->notifyCalls.size(), 1);
        QCOMPARE(m_daemon->notifyCalls.constFirst().summary, QStringLiteral("\u2705 shop deployed"));
        QTEST(m_daemon->notifyCalls.constFirst().body, "body");
    }
};

VARNELO_TEST_MAIN(TestDeployNotices)
#include "tst_deploynotices.moc"
