/*
 * Checks that each post method of ChangeNotifications emits its own typed signal and also the
 * generic posted signal. The posted signal carries the notification's name and, for usage changes,
 * the object passed in. Four posts are made in a row, and the spies check the counts, the order of
 * the names and the object.
 */
#include "core/ChangeNotifications.h"
#include "support/TestMain.h"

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
        QCOMPARE(usage.at(0).at(0).value<QObject *>(), &monitor);
        // Only the posted signal receives all four posts, in the order they were made; the
        // pomodoro and keep-awake posts have no spy of their own here.
        QCOMPARE(named.count(), 4);
        QCOMPARE(named.at(0).at(0).toString(), QStringLiteral("VarneloDeploysDidChange"));
        QCOMPARE(named.at(1).at(0).toString(), QStringLiteral("VarneloUsageDidChange"));
        QCOMPARE(named.at(1).at(1).value<QObject *>(), &monitor);
        QCOMPARE(named.at(2).at(0).toString(), QStringLiteral("VarneloPomodoroTimerDidChange"));
        QCOMPARE(named.at(3).at(0).toString(), QStringLiteral("VarneloKeepAwakeStateDidChange"));
    }
};

VARNELO_TEST_MAIN(TestChangeNotifications)
#include "tst_changenotifications.moc"
