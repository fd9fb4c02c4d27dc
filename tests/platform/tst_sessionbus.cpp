#include "platform/SessionBus.h"
#include "support/PrivateBus.h"
#include "support/TestMain.h"

#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

using namespace std::chrono_literals;

namespace {

constexpr int hangLimitMs = 20000;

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

private:
    QTemporaryDir m_folder;
    QByteArray m_busAddress;
    QLocalServer m_silent;
};

VARNELO_TEST_MAIN(TestSessionBus)
#include "tst_sessionbus.moc"
