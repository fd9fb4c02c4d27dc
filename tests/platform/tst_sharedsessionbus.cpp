/*
 * Starts a dbus-daemon of the test's own, launches the SESSION_BUS_CHILD program on it and waits
 * for its "ready" line, then kills the bus and expects the child to end by itself with exit code 0
 * after printing "closed". The test is skipped, not failed, when dbus-daemon cannot be started.
 */
#include "support/TestMain.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace {

// Bounds every wait below, so a hung bus or child fails the test instead of stalling it.
constexpr int hangLimitMs = 20000;

} // namespace

// GLib's shared session connection raises SIGTERM when the bus goes away. A process
// using the desktop settings keeps running instead, on a private bus the test ends.
class TestSharedSessionBus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theBusGoingAwayDoesNotEndTheProcess()
    {
        QProcess bus;
        // --print-address=1 makes the daemon write its address to its standard output, read below
        // as its first line.
        bus.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!bus.waitForStarted(hangLimitMs))
            QSKIP("dbus-daemon is not installed.");
        QTRY_VERIFY_WITH_TIMEOUT(bus.canReadLine(), hangLimitMs);
        const QString address = QString::fromUtf8(bus.readLine()).trimmed();
        QVERIFY(!address.isEmpty());

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        // The memory backend keeps the child's settings inside the child.
        environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        child.setProcessEnvironment(environment);
        child.start(QStringLiteral(SESSION_BUS_CHILD), {});
        QVERIFY(child.waitForStarted(hangLimitMs));
        QTRY_VERIFY_WITH_TIMEOUT(child.canReadLine(), hangLimitMs);
        QCOMPARE(child.readLine().trimmed(), QByteArray("ready"));

        // This bus is the child's only session bus; the checks that follow need the child to
        // finish on its own rather than be killed by a signal.
        bus.kill();
        QVERIFY(bus.waitForFinished(hangLimitMs));
        QVERIFY(child.waitForFinished(hangLimitMs));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(child.readAllStandardOutput().trimmed(), QByteArray("closed"));
    }
};

VARNELO_TEST_MAIN(TestSharedSessionBus)
#include "tst_sharedsessionbus.moc"
