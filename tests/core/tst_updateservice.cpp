/*
 * Exercises UpdateService against a local HTTP server, a fixed fake clock and a fresh Preferences
 * object, checking what each kind of check presents, stores and asks the server for. Before every
 * test function and data row, init builds a new server and preferences, and cleanup drops them
 * afterwards. Each test programs the server's answers, builds a service with makeService, starts a
 * check, waits on signals through QSignalSpy, then compares the result, the stored last-check date
 * and the server's request count. runUserCheck is the shared path for user-started checks.
 * Data-driven tests pair a _data function that fills rows with a body that reads them through
 * QFETCH.
 */
#include "core/UpdateService.h"
#include "platform/Preferences.h"
#include "support/FakeClock.h"
#include "support/LocalHttpServer.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>

#include <memory>

using namespace std::chrono_literals;
using Kind = UpdateCheckResult::Kind;

class TestUpdateService : public QObject
{
    Q_OBJECT

    std::unique_ptr<LocalHttpServer> m_server;
    // The tests read this same object after a check to see what the service wrote, so it must be
    // the instance handed to makeService.
    std::unique_ptr<Preferences> m_preferences;
    // The only time the fake clock reports, so a successful check is expected to record exactly
    // this moment.
    const QDateTime m_now = QDateTime(QDate(2025, 3, 14), QTime(9, 30), Qt::UTC);
    FakeClock m_clock{m_now};
    // Kept distinct from m_now so a test can tell that a failing check left an earlier stored date
    // untouched.
    const QDateTime m_earlierCheck = QDateTime(QDate(2025, 1, 2), QTime(8, 0), Qt::UTC);

    // init makes a new server for each test, so the address and port are taken fresh on every
    // call.
    QString feedUrl() const { return m_server->url(QStringLiteral("/feed.json")); }

    // Most rows compare against the default 1.2.0: a feed offering 1.3.0 yields an update, while
    // 1.2.0 yields up to date.
    std::unique_ptr<UpdateService> makeService(const QString &feed, const QString &currentVersion = "1.2.0")
    {
        return std::make_unique<UpdateService>(feed, *m_preferences, m_clock, currentVersion);
    }

    // Builds a compact JSON feed with version, url and notes; the fixed notes text is what the
    // update-available branch expects back.
    static QByteArray feed(const QString &version,
                           const QString &url = QStringLiteral("https://downloads.example.com/varnelo.tar.gz"))
    {
        const QJsonObject object{{"version", version}, {"url", url}, {"notes", "Faster start-up."}};
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    }

    // Runs a user-started check to its end and hands back what it presented.
    static void runUserCheck(UpdateService &service, UpdateCheckResult &presented)
    {
        // Created before the check starts so no emission is missed, even one made before
        // checkForUpdates returns.
        QSignalSpy spy(&service, &UpdateService::resultToPresent);
        service.checkForUpdates();
        // Processes events for up to 15 seconds until exactly one result has been presented. A
        // failed QVERIFY or QCOMPARE here only leaves this helper, which is why callers test
        // QTest::currentTestFailed() afterwards.
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 15000);
        // The first argument of the first emission is the presented result.
        presented = spy.at(0).at(0).value<UpdateCheckResult>();
        QVERIFY(!service.isChecking());
        QCOMPARE(service.lastResult(), presented);
    }

private Q_SLOTS:
    // Each row starts with a server that has no programmed answers or counted requests, and with
    // preferences that hold no last-check date or setting.
    void init()
    {
        m_server = std::make_unique<LocalHttpServer>();
        QVERIFY(m_server->isListening());
        m_preferences = std::make_unique<Preferences>();
    }

    void cleanup()
    {
        // Services live in local variables, so they are already gone when the server and
        // preferences are released here.
        m_server.reset();
        m_preferences.reset();
    }

    // Rows expect version components to compare as numbers, so 10 beats 2 and 1.10.0 beats 1.2.0.
    // A missing trailing component counts as zero, making 1.2 equal 1.2.0, and leading zeros are
    // ignored, making 1.02.0 equal 1.2.0.
    void userCheckComparesTheFeedVersion_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("offered");
        QTest::addColumn<QString>("downloadUrl");
        QTest::addColumn<bool>("available");

        const QString https = QStringLiteral("https://downloads.example.com/varnelo.tar.gz");
        QTest::newRow("newer patch") << "1.2.0"
                                     << "1.2.1" << https << true;
        QTest::newRow("newer minor, compared as a number") << "1.2.0"
                                                           << "1.10.0" << https << true;
        QTest::newRow("newer with an extra component") << "1.2"
                                                       << "1.2.0.1" << https << true;
        // The last component exceeds the largest unsigned 64-bit value, yet it is still expected
        // to compare as greater than 0.
        QTest::newRow("newer beyond 64 bits") << "1.2.0"
                                              << "1.2.18446744073709551616" << https << true;
        QTest::newRow("same") << "1.2.0"
                              << "1.2.0" << https << false;
        QTest::newRow("same, missing component is zero") << "1.2.0"
                                                         << "1.2" << https << false;
        QTest::newRow("same, leading zero") << "1.2.0"
                                            << "1.02.0" << https << false;
        QTest::newRow("older") << "1.2.0"
                               << "1.1.9" << https << false;
        QTest::newRow("older major, more components") << "2.0"
                                                      << "1.99.99.99" << https << false;
        // Only the feed address is held to https; a plain http download address is still offered
        // to the user.
        QTest::newRow("plain http download is offered") << "1.2.0"
                                                        << "1.3.0"
                                                        << "http://downloads.example.com/v.tar.gz" << true;
    }
    void userCheckComparesTheFeedVersion()
    {
        QFETCH(QString, current);
        QFETCH(QString, offered);
        QFETCH(QString, downloadUrl);
        QFETCH(bool, available);
        m_server->respondJson("GET", QStringLiteral("/feed.json"), feed(offered, downloadUrl));
        auto service = makeService(feedUrl(), current);
        QSignalSpy checking(service.get(), &UpdateService::isCheckingChanged);
        QSignalSpy dateChanged(service.get(), &UpdateService::lastUpdateCheckDateChanged);

        UpdateCheckResult result;
        runUserCheck(*service, result);
        // runUserCheck's failures only end the helper, so the test stops here instead of reading
        // an unset result.
        if (QTest::currentTestFailed())
            return;

        if (available) {
            QCOMPARE(result.kind(), Kind::UpdateAvailable);
            QCOMPARE(result.version(), offered);
            QCOMPARE(result.downloadUrl(), QUrl(downloadUrl));
            QCOMPARE(result.notes(), QStringLiteral("Faster start-up."));
            QCOMPARE(result.message(), QStringLiteral("Varnelo %1 is available.").arg(offered));
        } else {
            QCOMPARE(result.kind(), Kind::UpToDate);
            // An up-to-date result carries no version or download address.
            QVERIFY(result.version().isEmpty());
            QVERIFY(result.downloadUrl().isEmpty());
            QCOMPARE(result.message(), QStringLiteral("Varnelo is up to date."));
        }
        // One change when the check starts and one when it ends.
        QCOMPARE(checking.count(), 2);
        // A successful check stamps the fake clock's time both on the service and under the
        // preference key, with one change signal.
        QCOMPARE(service->lastUpdateCheckDate(), m_now);
        QCOMPARE(m_preferences->dateValue(QStringLiteral("updates.lastCheckDate")), m_now);
        QCOMPARE(dateChanged.count(), 1);

        QCOMPARE(m_server->requestCount(), 1);
        QCOMPARE(m_server->lastRequest().method, QByteArray("GET"));
        QCOMPARE(m_server->lastRequest().target, QStringLiteral("/feed.json"));
        // The request is expected to ask for JSON through its Accept header.
        QCOMPARE(m_server->lastRequest().header("Accept"), QByteArray("application/json"));
    }

    // Every message shares the "Couldn't check for updates:" prefix followed by the reason. Rows
    // isolate one fault each: the version rows carry a valid address, and the address rows carry a
    // valid version.
    void failedCheckReportsWhyAndKeepsTheLastCheckDate_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");

        QTest::newRow("malformed JSON") << 200 << QByteArray("{\"version\":\"1.3.0\",")
                                        << "Couldn't check for updates: the update feed is not a valid JSON object.";
        QTest::newRow("not an object") << 200 << QByteArray("[\"1.3.0\"]")
                                       << "Couldn't check for updates: the update feed is not a valid JSON object.";
        QTest::newRow("empty body") << 200 << QByteArray()
                                    << "Couldn't check for updates: the update feed is not a valid JSON object.";
        QTest::newRow("version missing") << 200 << QByteArray("{\"url\":\"https://example.com/d\"}")
                                         << "Couldn't check for updates: the update feed has no valid version number.";
        QTest::newRow("version not text") << 200 << QByteArray("{\"version\":1.3,\"url\":\"https://example.com/d\"}")
                                          << "Couldn't check for updates: the update feed has no valid version number.";
        // A valid feed with a non-numeric suffix such as -beta is rejected as having no valid
        // version.
        QTest::newRow("version not numeric")
            << 200 << feed("1.3.0-beta") << "Couldn't check for updates: the update feed has no valid version number.";
        QTest::newRow("download address missing")
            << 200 << QByteArray("{\"version\":\"1.3.0\"}")
            << "Couldn't check for updates: the update feed has no valid http or https download address.";
        QTest::newRow("download address is a file")
            << 200 << feed("1.3.0", "file:///tmp/varnelo.tar.gz")
            << "Couldn't check for updates: the update feed has no valid http or https download address.";
        QTest::newRow("download address is script")
            << 200 << feed("1.3.0", "javascript:alert(1)")
            << "Couldn't check for updates: the update feed has no valid http or https download address.";
        QTest::newRow("download address is relative")
            << 200 << feed("1.3.0", "/downloads/varnelo.tar.gz")
            << "Couldn't check for updates: the update feed has no valid http or https download address.";
        QTest::newRow("notes not text")
            << 200 << QByteArray("{\"version\":\"1.3.0\",\"url\":\"https://example.com/d\",\"notes\":[\"a\"]}")
            << "Couldn't check for updates: the update feed's release notes are not text.";
        // A non-success status fails the check even when the body is a well-formed feed.
        QTest::newRow("server error") << 500 << feed("1.3.0")
                                      << "Couldn't check for updates: the update server answered with HTTP status 500.";
        QTest::newRow("not found") << 404 << QByteArray("missing")
                                   << "Couldn't check for updates: the update server answered with HTTP status 404.";
        // Appending feedByteLimit spaces pushes a valid feed past the limit even though the JSON
        // would still parse.
        QTest::newRow("feed over the limit")
            << 200 << feed("1.3.0").append(QByteArray(UpdateService::feedByteLimit, ' '))
            << "Couldn't check for updates: the update feed is larger than 1 MB.";
        // A 404 body over the limit reports the size, not the status, so the size limit is
        // expected to be reported ahead of the status.
        QTest::newRow("error page over the limit")
            << 404 << QByteArray(UpdateService::feedByteLimit + 1, 'x')
            << "Couldn't check for updates: the update feed is larger than 1 MB.";
    }
    void failedCheckReportsWhyAndKeepsTheLastCheckDate()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        m_server->respond("GET", QStringLiteral("/feed.json"), status, body);
        // A prior date is stored before the service is built so the test can prove a failure keeps
        // it.
        m_preferences->setDate(QStringLiteral("updates.lastCheckDate"), m_earlierCheck);
        auto service = makeService(feedUrl());
        QSignalSpy dateChanged(service.get(), &UpdateService::lastUpdateCheckDateChanged);

        UpdateCheckResult result;
        runUserCheck(*service, result);
        if (QTest::currentTestFailed())
            return;

        QCOMPARE(result.kind(), Kind::Failed);
        QCOMPARE(result.message(), message);
        QVERIFY(result.downloadUrl().isEmpty());
        QCOMPARE(service->lastUpdateCheckDate(), m_earlierCheck);
        // A failure neither rewrites the stored date nor signals a change.
        QCOMPARE(dateChanged.count(), 0);
        QCOMPARE(m_server->requestCount(), 1);
    }

    void unreachableServerFails()
    {
        // Binding and then closing a port leaves a local address where nothing listens, so the
        // connection is refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        auto service = makeService(QStringLiteral("http://127.0.0.1:%1/feed.json").arg(port));

        UpdateCheckResult result;
        runUserCheck(*service, result);
        if (QTest::currentTestFailed())
            return;

        QCOMPARE(result.kind(), Kind::Failed);
        QCOMPARE(result.message(), QStringLiteral("Couldn't check for updates: Connection refused."));
        // No check has ever succeeded here, so the date stays invalid.
        QVERIFY(!service->lastUpdateCheckDate().isValid());
    }

    void slowServerFailsAtTheTimeLimit()
    {
        LocalHttpServer::Response slow;
        slow.body = feed("1.3.0");
        // The server waits far longer than the 2-second service limit, so the timeout fires well
        // inside runUserCheck's 15-second wait and the message names the configured seconds.
        slow.delay = 60s;
        m_server->respond("GET", QStringLiteral("/feed.json"), slow);
        auto service = makeService(feedUrl());
        service->setTimeout(2s);

        UpdateCheckResult result;
        runUserCheck(*service, result);
        if (QTest::currentTestFailed())
            return;

        QCOMPARE(result.kind(), Kind::Failed);
        QCOMPARE(result.message(),
                 QStringLiteral("Couldn't check for updates: the update server did not answer within 2 seconds."));
        QVERIFY(!service->lastUpdateCheckDate().isValid());
    }

    // Every non-https scheme is refused, even one pointing at this machine; only a relative
    // address gets its own message.
    void unsafeFeedAddressIsNeverFetched_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("message");

        const QString https = "Couldn't check for updates: the update feed address must use https.";
        QTest::newRow("plain http to another host") << "http://updates.example.invalid/feed.json" << https;
        QTest::newRow("ftp to this machine") << "ftp://127.0.0.1:%PORT%/feed.json" << https;
        QTest::newRow("file") << "file:///etc/passwd" << https;
        QTest::newRow("relative") << "feed.json"
                                  << "Couldn't check for updates: the update feed address is not valid.";
    }
    void unsafeFeedAddressIsNeverFetched()
    {
        QFETCH(QString, address);
        QFETCH(QString, message);
        m_server->respondJson("GET", QStringLiteral("/feed.json"), feed("1.3.0"));
        // replace edits address in place, so the ftp row ends up aimed at this test's own server.
        auto service = makeService(address.replace(QStringLiteral("%PORT%"), QString::number(m_server->port())));

        UpdateCheckResult result;
        runUserCheck(*service, result);
        if (QTest::currentTestFailed())
            return;

        QCOMPARE(result.kind(), Kind::Failed);
        QCOMPARE(result.message(), message);
        // A request count of zero shows the address was refused before any request was sent.
        QCOMPARE(m_server->requestCount(), 0);
        QVERIFY(!service->lastUpdateCheckDate().isValid());
    }

    // A redirect within the local server is followed and yields the moved feed's update, while one
    // to plain http on another host fails.
    void redirectsMustKeepToAllowedAddresses_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("message");

        QTest::newRow("same server") << "%SERVER%/moved/feed.json"
                                     << "Varnelo 1.3.0 is available.";
        QTest::newRow("plain http elsewhere")
            << "http://updates.example.invalid/feed.json"
            << "Couldn't check for updates: the update feed redirected to an address that does not use https.";
    }
    void redirectsMustKeepToAllowedAddresses()
    {
        QFETCH(QString, location);
        QFETCH(QString, message);
        // %SERVER% becomes the server's base address, so the redirect points back at the same
        // server.
        m_server->redirect("GET", QStringLiteral("/feed.json"),
                           location.replace(QStringLiteral("%SERVER%"), m_server->url(QString())));
        // The moved path serves a feed offering 1.3.0, which the same-server row expects to see
        // offered.
        m_server->respondJson("GET", QStringLiteral("/moved/feed.json"), feed("1.3.0"));
        auto service = makeService(feedUrl());

        UpdateCheckResult result;
        runUserCheck(*service, result);
        if (QTest::currentTestFailed())
            return;

        QCOMPARE(result.message(), message);
    }

    void noFeedMeansNoUpdateSource()
    {
        // A blank address counts as no update source rather than as an invalid address.
        auto service = makeService(QStringLiteral("  "));

        UpdateCheckResult result;
        runUserCheck(*service, result);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(result.kind(), Kind::NoUpdateSource);
        QCOMPARE(result.message(), QStringLiteral("No update source is configured."));
        QVERIFY(!service->lastUpdateCheckDate().isValid());

        // In the background the same outcome stays silent.
        auto background = makeService(QString());
        QSignalSpy presented(background.get(), &UpdateService::resultToPresent);
        background->checkInBackground();
        // Polled, since the background check may settle only after events are processed.
        QTRY_COMPARE(background->lastResult().kind(), Kind::NoUpdateSource);
        QCOMPARE(presented.count(), 0);
    }

    void backgroundCheckSpeaksOnlyOfAnUpdate_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<Kind>("kind");

        // One row per outcome, showing that only UpdateAvailable is presented.
        QTest::newRow("update found") << 200 << feed("1.3.0") << Kind::UpdateAvailable;
        QTest::newRow("up to date") << 200 << feed("1.2.0") << Kind::UpToDate;
        QTest::newRow("failed") << 503 << QByteArray() << Kind::Failed;
    }
    void backgroundCheckSpeaksOnlyOfAnUpdate()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(Kind, kind);
        m_server->respond("GET", QStringLiteral("/feed.json"), status, body);
        auto service = makeService(feedUrl());
        QSignalSpy presented(service.get(), &UpdateService::resultToPresent);

        service->checkInBackground();
        // The service already reports checking when checkInBackground returns.
        QVERIFY(service->isChecking());
        QTRY_VERIFY_WITH_TIMEOUT(!service->isChecking(), 15000);

        QCOMPARE(service->lastResult().kind(), kind);
        QCOMPARE(presented.count(), kind == Kind::UpdateAvailable ? 1 : 0);
        QCOMPARE(m_server->requestCount(), 1);
        // Both success kinds record a date; only a failure leaves it unset.
        QCOMPARE(service->lastUpdateCheckDate().isValid(), kind != Kind::Failed);
    }

    void backgroundCheckIsSkippedWhenAutomaticChecksAreOff()
    {
        m_server->respondJson("GET", QStringLiteral("/feed.json"), feed("1.3.0"));
        auto service = makeService(feedUrl());
        service->setAutomaticallyChecksForUpdates(false);

        service->checkInBackground();
        // With automatic checks off, the call neither starts checking nor sends anything.
        QVERIFY(!service->isChecking());
        // Gives any queued work a chance to run before the request count is read.
        QCoreApplication::processEvents();
        QCOMPARE(m_server->requestCount(), 0);
        QCOMPARE(service->lastResult().kind(), Kind::NotChecked);

        // The user can still check by hand.
        UpdateCheckResult result;
        runUserCheck(*service, result);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(result.kind(), Kind::UpdateAvailable);
    }

    void automaticCheckSettingIsKeptInThePreferences()
    {
        auto service = makeService(feedUrl());
        QVERIFY(service->automaticallyChecksForUpdates()); // on until the user turns it off
        QSignalSpy changed(service.get(), &UpdateService::automaticallyChecksForUpdatesChanged);

        // Setting the value it already holds emits nothing, both here and for false below.
        service->setAutomaticallyChecksForUpdates(true);
        QCOMPARE(changed.count(), 0);
        service->setAutomaticallyChecksForUpdates(false);
        QCOMPARE(changed.count(), 1);
        QVERIFY(!service->automaticallyChecksForUpdates());
        // The setting is written through to the preferences under its key.
        QCOMPARE(m_preferences->boolValue(QStringLiteral("updates.automaticallyChecks")), false);
        service->setAutomaticallyChecksForUpdates(false);
        QCOMPARE(changed.count(), 1);

        // A new service over the same preferences (a relaunch) sees the stored setting,
        // and a change made elsewhere reaches the running one.
        QVERIFY(!makeService(feedUrl())->automaticallyChecksForUpdates());
        // A change made directly in the preferences reaches the running service and signals it.
        m_preferences->setBool(QStringLiteral("updates.automaticallyChecks"), true);
        QCOMPARE(changed.count(), 2);
        QVERIFY(service->automaticallyChecksForUpdates());
    }

    void checksWhileCheckingAreIgnored()
    {
        m_server->respondJson("GET", QStringLiteral("/feed.json"), feed("1.2.0"));
        auto service = makeService(feedUrl());
        QSignalSpy presented(service.get(), &UpdateService::resultToPresent);
        QSignalSpy checking(service.get(), &UpdateService::isCheckingChanged);

        service->checkForUpdates();
        QVERIFY(service->isChecking());
        // Both the extra user check and the background check are ignored while one is running: one
        // request, one presentation, one pair of isChecking changes.
        service->checkForUpdates();
        service->checkInBackground();
        QTRY_COMPARE_WITH_TIMEOUT(presented.count(), 1, 15000);
        // Lets any late extra emission arrive before the counts are checked.
        QCoreApplication::processEvents();

        QCOMPARE(presented.count(), 1);
        QCOMPARE(m_server->requestCount(), 1);
        QCOMPARE(checking.count(), 2);
        QVERIFY(!service->isChecking());
    }

    void userCheckDuringABackgroundCheckGetsItsOutcome()
    {
        m_server->respondJson("GET", QStringLiteral("/feed.json"), feed("1.2.0"));
        auto service = makeService(feedUrl());
        QSignalSpy presented(service.get(), &UpdateService::resultToPresent);

        service->checkInBackground();
        QVERIFY(service->isChecking());
        // A user check during a background one asks for no new request; the user is shown the
        // running check's outcome.
        service->checkForUpdates();
        QTRY_COMPARE_WITH_TIMEOUT(presented.count(), 1, 15000);

        QCOMPARE(presented.at(0).at(0).value<UpdateCheckResult>().kind(), Kind::UpToDate);
        QCOMPARE(m_server->requestCount(), 1);

        // The next background check is silent again.
        service->checkInBackground();
        QTRY_VERIFY_WITH_TIMEOUT(!service->isChecking(), 15000);
        QCOMPARE(m_server->requestCount(), 2);
        QCOMPARE(presented.count(), 1);
    }
};

VARNELO_TEST_MAIN(TestUpdateService)
#include "tst_updateservice.moc"
