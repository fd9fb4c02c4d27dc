/*
 * Checks FreedesktopNotifications against a fake notification daemon on a private session bus. It
 * looks at which calls reach the daemon, with what replaces ID, summary and body, including when
 * posts and removals overlap with calls still unanswered. init starts a new daemon for each test
 * and cleanup stops it, so the call lists, counts and returned numbers start afresh each time. The
 * class keeps, for each identifier such as deploy.a, the number the daemon returned. A repost uses
 * it as the replaces ID, a removal closes it, and a close from the server makes the class forget
 * it. The last test covers InMemoryLocalNotifications, which keeps everything in process.
 */
#include "platform/linux/FreedesktopNotifications.h"
#include "platform/memory/InMemoryLocalNotifications.h"
#include "support/FakeNotificationDaemon.h"
#include "support/TaskOutcome.h"
#include "support/TestMain.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QSignalSpy>

class TestLocalNotifications : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FakeNotificationDaemon> m_daemon;

private Q_SLOTS:
    void initTestCase()
    {
        // The test runs under its own dbus-run-session; refuse to talk to a real desktop bus.
        QVERIFY2(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"), "needs a private session bus");
        // The connection to that private bus must be up before a daemon can register on it.
        QVERIFY(QDBusConnection::sessionBus().isConnected());
    }

    void init()
    {
        // A new daemon for every test, so no calls or numbers carry over from the test before.
        m_daemon = FakeNotificationDaemon::startOnItsOwnConnection();
        QVERIFY(m_daemon);
    }

    void cleanup() { FakeNotificationDaemon::stop(m_daemon); }

    void postSendsTheNotification()
    {
        FreedesktopNotifications notifications;
        QSignalSpy notified(m_daemon.get(), &FakeNotificationDaemon::notified);
        notifications.post(QStringLiteral("pomodoro.complete"), QStringLiteral("Pomodoro complete"),
                           QStringLiteral("Time for a break."));
        QVERIFY(notified.wait());

        QCOMPARE(m_daemon->notifyCalls.size(), 1);
        const NotifyCall call = m_daemon->notifyCalls.first();
        QCOMPARE(call.appName, QStringLiteral("Varnelo"));
        // A first post has nothing to replace, so the replaces ID is 0.
        QCOMPARE(call.replacesID, 0u);
        QCOMPARE(call.summary, QStringLiteral("Pomodoro complete"));
        QCOMPARE(call.body, QStringLiteral("Time for a break."));
        QVERIFY(call.actions.isEmpty());
        // -1 leaves the expiry time to the server.
        QCOMPARE(call.timeout, -1);

        auto granted = notifications.requestAuthorization();
        // The authorization request resolves to true here; waitFor runs the coroutine until it
        // ends.
        QVERIFY(QCoro::waitFor(std::move(granted)));
    }

    void aBodyShowsAsItsText_data()
    {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("firstSent");
        QTest::addColumn<QString>("sent");
        const QString body = QStringLiteral("<b>web</b> & <img src=\"http://127.0.0.1/x\">");
        // When the service lists body-markup, ampersands, angle brackets and quotes are escaped as
        // entities, so markup is shown as literal text.
        QTest::newRow("service reads markup")
            << QStringList{QStringLiteral("body"), QStringLiteral("body-markup")} << QStringLiteral("a &amp;&amp; b")
            << QStringLiteral("&lt;b&gt;web&lt;/b&gt; &amp; &lt;img src=&quot;http://127.0.0.1/x&quot;&gt;");
        // Without body-markup, the text is sent unchanged.
        QTest::newRow("service shows text as it is")
            << QStringList{QStringLiteral("body")} << QStringLiteral("a && b") << body;
    }

    void aBodyShowsAsItsText()
    {
        // A deploy notice carries the platform's words; markup in them must not be read.
        QFETCH(QStringList, capabilities);
        QFETCH(QString, firstSent);
        QFETCH(QString, sent);
        // Set before the first post, because the first post is what asks the service for its
        // capabilities.
        m_daemon->capabilities = capabilities;
        FreedesktopNotifications notifications;
        QSignalSpy notified(m_daemon.get(), &FakeNotificationDaemon::notified);
        // The first post asks the service what it reads and waits for the answer, so even
        // the first body reaches it in the form it shows as the text itself.
        notifications.post(QStringLiteral("deploy.first"), QStringLiteral("Building"), QStringLiteral("a && b"));
        QVERIFY(notified.wait());
        QCOMPARE(m_daemon->notifyCalls.constLast().body, firstSent);
        // The service's answer is kept once it has been received.
        QVERIFY(notifications.readsBodyMarkup().has_value());
        notifications.post(QStringLiteral("deploy.a"), QStringLiteral("Deploy failed: <b>web</b>"),
                           QStringLiteral("<b>web</b> & <img src=\"http://127.0.0.1/x\">"));
        QVERIFY(notified.wait());
        QCOMPARE(m_daemon->notifyCalls.constLast().body, sent);
        // The summary is never read as markup.
        QCOMPARE(m_daemon->notifyCalls.constLast().summary, QStringLiteral("Deploy failed: <b>web</b>"));
    }

    // A removal or a newer post made while the service has not yet said what it reads
    // is carried out once it has: one notification with the newest text, or none.
    void postsWaitingForTheServicesAnswer()
    {
        FreedesktopNotifications notifications;
        QSignalSpy notified(m_daemon.get(), &FakeNotificationDaemon::notified);
        // All four calls are made before the capability answer arrives, so nothing has been sent
        // yet.
        notifications.post(QStringLiteral("deploy.a"), QStringLiteral("Building"), QString());
        notifications.post(QStringLiteral("deploy.a"), QStringLiteral("Ready"), QString());
        notifications.post(QStringLiteral("release.b"), QStringLiteral("Released"), QString());
        notifications.remove(QStringLiteral("release.b"));
        QTRY_COMPARE(notifications.notificationID(QStringLiteral("deploy.a")), 41u);
        // Only deploy.a was sent, with its newest text; release.b was removed before anything went
        // out, so it never reached the daemon and needs no close.
        QCOMPARE(notified.count(), 1);
        QCOMPARE(m_daemon->notifyCalls.constLast().summary, QStringLiteral("Ready"));
        QVERIFY(m_daemon->closeCalls.isEmpty());
        notifications.post(QStringLiteral("release.b"), QStringLiteral("Released again"), QString());
        QTRY_COMPARE(notified.count(), 2);
        // release.b was never shown, so its new post has no number to replace.
        QCOMPARE(m_daemon->notifyCalls.constLast().replacesID, 0u);
    }

    void repostReplacesAndRemoveCloses()
    {
        FreedesktopNotifications notifications;
        QSignalSpy notified(m_daemon.get(), &FakeNotificationDaemon::notified);
        QSignalSpy closed(m_daemon.get(), &FakeNotificationDaemon::closed);

        notifications.post(QStringLiteral("deploy.a"), QStringLiteral("Building"), QStringLiteral("web"));
        notifications.post(QStringLiteral("release.b"), QStringLiteral("Released"), QStringLiteral("api"));
        // Numbers arrive with the daemon's replies, hence the retrying comparison.
        QTRY_COMPARE(notifications.notificationID(QStringLiteral("deploy.a")), 41u);
        QTRY_COMPARE(notifications.notificationID(QStringLiteral("release.b")), 42u);

        notifications.post(QStringLiteral("deploy.a"), QStringLiteral("Ready"), QStringLiteral("web"));
        QTRY_COMPARE(notified.count(), 3);
        // The repost reuses the number from the first reply as its replaces ID.
        QCOMPARE(m_daemon->notifyCalls.last().replacesID, 41u);
        QCOMPARE(m_daemon->notifyCalls.last().summary, QStringLiteral("Ready"));
        QTRY_COMPARE(notifications.notificationID(QStringLiteral("deploy.a")), 41u);

        notifications.remove(QStringLiteral("deploy.a"));
        QTRY_COMPARE(closed.count(), 1);
        QCOMPARE(m_daemon->closeCalls, QList<uint>{41});
        // Removal forgets the number, so a later post would start a new notification.
        QCOMPARE(notifications.notificationID(QStringLiteral("deploy.a")), std::nullopt);

        // Removing what is not shown sends nothing, and the other identifier is untouched.
        notifications.remove(QStringLiteral("deploy.a"));
        notifications.remove(QStringLiteral("never.posted"));
        notifications.post(QStringLiteral("release.b"), QStringLiteral("Again"), QString());
        QTRY_COMPARE(notified.count(), 4);
        QCOMPARE(m_daemon->notifyCalls.last().replacesID, 42u);
        // Only the first removal of deploy.a sent a close.
        QCOMPARE(closed.count(), 1);
    }

    void removeWhileTheNumberIsUnknownClosesOnceKnown()
    {
        FreedesktopNotifications notifications;
        QSignalSpy notified(m_daemon.get(), &FakeNotificationDaemon::notified);
        QSignalSpy closed(m_daemon.get(), &FakeNotificationDaemon::closed);
        // The daemon leaves Notify calls unanswered, so no number is known yet when remove is
        // called.
        m_daemon->holdNotify = true;

        notifications.post(QStringLiteral("deploy.a"), QStringLiteral("Building"), QString());
        QTRY_COMPARE(notified.count(), 1);
        notifications.remove(QStringLiteral("deploy.a"));
        // Once the reply brings the number, the waiting removal closes it.
        m_daemon->answerHeldCalls();

        QTRY_COMPARE(closed.count(), 1);
        QCOMPARE(m_daemon->closeCalls, QList<uint>{41});
    }

    void repostWhileTheNumberIsUnknownReplaces()
    {
        FreedesktopNotifications notifications;
        QSignalSpy notified(m_daemon.get(), &FakeNotificationDaemon::notified);
        m_daemon->holdNotify = true;

        notifications.post(QStringLiteral("deploy.a"), QStringLiteral("Building"), QString());
        QTRY_COMPARE(notified.count(), 1);
        // Both reposts are made while the first call is still unanswered.
        notifications.post(QStringLiteral("deploy.a"), QStringLiteral("Still building"), QString());
        notifications.post(QStringLiteral("deploy.a"), QStringLiteral("Ready"), QString());
        m_daemon->answerHeldCalls();

        // One replacement carrying the newest text, not three separate notifications.
        QTRY_COMPARE(notified.count(), 2);
        QCOMPARE(m_daemon->notifyCalls.last().replacesID, 41u);
        QCOMPARE(m_daemon->notifyCalls.last().summary, QStringLiteral("Ready"));
        QTRY_COMPARE(notifications.notificationID(QStringLiteral("deploy.a")), 41u);
        // Checked again after the number has arrived, to show that no extra notification was sent
        // late.
        QCOMPARE(notified.count(), 2);
    }

    void closedByTheServerStartsAFreshNotification()
    {
        FreedesktopNotifications notifications;
        QSignalSpy notified(m_daemon.get(), &FakeNotificationDaemon::notified);
        notifications.post(QStringLiteral("pomodoro.complete"), QStringLiteral("Pomodoro complete"), QString());
        QTRY_COMPARE(notifications.notificationID(QStringLiteral("pomodoro.complete")), 41u);

        // The user dismissed it; its number is not to be reused.
        m_daemon->closeFromServer(41);
        // A close from the server drops the stored number.
        QTRY_COMPARE(notifications.notificationID(QStringLiteral("pomodoro.complete")), std::nullopt);
        notifications.post(QStringLiteral("pomodoro.complete"), QStringLiteral("Pomodoro complete"), QString());
        QTRY_COMPARE(notified.count(), 2);
        // The new post starts a fresh notification instead of replacing the dismissed one.
        QCOMPARE(m_daemon->notifyCalls.last().replacesID, 0u);
    }

    void missingDaemonIsNotAnError()
    {
        // With no daemon on the bus, the calls below fail; the test then checks that those
        // failures do not hold up later calls.
        m_daemon->unregisterFromBus();
        // Waits until the bus itself no longer lists the service, so the posts below cannot reach
        // it.
        QTRY_VERIFY(!QDBusConnection::sessionBus()
                         .interface()
                         ->isServiceRegistered(FakeNotificationDaemon::serviceName)
                         .value());
        FreedesktopNotifications notifications;
        notifications.post(QStringLiteral("deploy.a"), QStringLiteral("Building"), QString());
        notifications.remove(QStringLiteral("deploy.a"));
        notifications.post(QStringLiteral("release.b"), QStringLiteral("Released"), QString());

        // Once a daemon appears, later posts reach it as new notifications: the failed
        // calls left nothing stuck waiting for an answer.
        QVERIFY(m_daemon->registerOnBus());
        // Created after re-registering, so only the later posts are counted.
        QSignalSpy notified(m_daemon.get(), &FakeNotificationDaemon::notified);
        notifications.post(QStringLiteral("deploy.a"), QStringLiteral("Ready"), QString());
        notifications.post(QStringLiteral("release.b"), QStringLiteral("Released again"), QString());
        QTRY_COMPARE(notified.count(), 2);
        // A post made while the failed call for its identifier is still unanswered waits
        // for that answer, so the two may arrive in either order.
        QStringList summaries;
        for (const auto &call : std::as_const(m_daemon->notifyCalls)) {
            // Each one is new, because the failed calls returned no number to replace.
            QCOMPARE(call.replacesID, 0u);
            summaries.append(call.summary);
        }
        summaries.sort();
        QCOMPARE(summaries, (QStringList{QStringLiteral("Ready"), QStringLiteral("Released again")}));
        QVERIFY(m_daemon->closeCalls.isEmpty());
    }

    // The stand-in tests use: a request held when it goes ends as not granted.
    void heldRequestsEndWhenTheInMemoryNotificationsGo()
    {
        // Held through a unique_ptr so it can be destroyed while a request is still pending.
        auto notifications = std::make_unique<InMemoryLocalNotifications>();
        notifications->setAuthorizationHeld(true);
        const auto asked = startTask(notifications->requestAuthorization());
        // After one pass of the event loop, the held request must still be unfinished.
        QCoreApplication::processEvents();
        QVERIFY(!asked->finished);

        // Destroying the notifications object ends the pending request with false instead of
        // leaving the task waiting forever.
        notifications.reset();
        QTRY_VERIFY(asked->finished);
        QCOMPARE(asked->value, std::optional<bool>(false));
    }
};

VARNELO_TEST_MAIN(TestLocalNotifications)
#include "tst_localnotifications.moc"
