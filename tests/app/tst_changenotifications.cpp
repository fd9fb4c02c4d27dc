/*
 * Tests a notification hub and the lookup of version strings. Each post method emits its own
 * signal and also the shared `posted` signal, which carries a name string. The usage post forwards
 * a QObject argument through both signals. `AppVersion::text` reads one key from a JSON object and
 * falls back to the given default unless the value is a string.
 */
#include "core/AppVersion.h"
#include "core/ChangeNotifications.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QSignalSpy>

class TestChangeNotifications : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void eachPostReachesItsSignalAndTheNamedOne()
    {
        ChangeNotifications hub;
        QSignalSpy named(&hub, &ChangeNotifications::posted);
        QSignalSpy usage(&hub, &ChangeNotifications::usageDidChange);
        QSignalSpy deploys(&hub, &ChangeNotifications::deploysDidChange);
        QObject monitor;

        hub.postDeploysDidChange();
        hub.postUsageDidChange(&monitor);
        hub.postPomodoroTimerDidChange();
        hub.postKeepAwakeStateDidChange();

        QCOMPARE(deploys.count(), 1);
        QCOMPARE(usage.count(), 1);
        // The posted QObject pointer arrives unchanged, compared here by address.
        QCOMPARE(usage.at(0).at(0).value<QObject *>(), &monitor);
        // Four posts give four `posted` emissions in call order, so indices 0 to 3 follow the post
        // calls above.
        QCOMPARE(named.count(), 4);
        QCOMPARE(named.at(0).at(0).toString(), QStringLiteral("VarneloDeploysDidChange"));
        QCOMPARE(named.at(1).at(0).toString(), QStringLiteral("VarneloUsageDidChange"));
        // Of the four posts, only the usage post is checked for a second argument on the named
        // signal: the monitor.
        QCOMPARE(named.at(1).at(1).value<QObject *>(), &monitor);
        QCOMPARE(named.at(2).at(0).toString(), QStringLiteral("VarneloPomodoroTimerDidChange"));
        QCOMPARE(named.at(3).at(0).toString(), QStringLiteral("VarneloKeepAwakeStateDidChange"));
    }

    void versionComesFromTheInfoResource()
    {
        QCOMPARE(AppVersion::shortVersion(), QStringLiteral("0.1.0"));
        QVERIFY(!AppVersion::build().isEmpty());
    }

    void versionFallsBackWhenMissingOrNotText_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("shortVersion");
        QTest::addColumn<QString>("build");
        QTest::newRow("missing") << QByteArray("{}") << "dev" << "0";
        // A number and a boolean are treated like a missing key: only JSON strings are returned,
        // otherwise the fallback.
        QTest::newRow("not text") << QByteArray(R"({"CFBundleShortVersionString":2,"CFBundleVersion":true})") << "dev"
                                  << "0";
        QTest::newRow("present") << QByteArray(R"({"CFBundleShortVersionString":"1.4","CFBundleVersion":"77"})")
                                 << "1.4" << "77";
    }
    void versionFallsBackWhenMissingOrNotText()
    {
        QFETCH(QByteArray, json);
        // Each row's JSON is an object, so `object()` yields its keys directly.
        const QJsonObject info = QJsonDocument::fromJson(json).object();
        QTEST(AppVersion::text(info, QStringLiteral("CFBundleShortVersionString"), QStringLiteral("dev")),
              "shortVersion");
        QTEST(AppVersion::text(info, QStringLiteral("CFBundleVersion"), QStringLiteral("0")), "build");
    }
};

VARNELO_TEST_MAIN(TestChangeNotifications)
#include "tst_changenotifications.moc"
