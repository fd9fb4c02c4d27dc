#include "support/TestMain.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <csignal>

// A real process, ended by a real signal: it must leave through its event loop,
// with its quit steps run and a clean exit status, not die of the signal.
class TestTerminationSignals : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void signalEndsTheLoopCleanly_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM (logout, service stop)") << int(SIGTERM);
        QTest::newRow("SIGHUP (terminal closed)") << int(SIGHUP);
        QTest::newRow("SIGINT (Ctrl+C)") << int(SIGINT);
    }

    void signalEndsTheLoopCleanly()
    {
        QFETCH(int, signal);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString marker = folder.filePath(QStringLiteral("quit"));

        QProcess child;
        QSignalSpy finished(&child, &QProcess::finished);
        child.start(QStringLiteral(TERMINATING_CHILD), {marker});
        QVERIFY(child.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(child.canReadLine(), 30000);
        QCOMPARE(child.readLine().trimmed(), QByteArrayLiteral("ready"));
        QVERIFY(!QFile::exists(marker));

        QCOMPARE(::kill(pid_t(child.processId()), signal), 0);
        QVERIFY(finished.wait(30000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QFile file(marker);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArrayLiteral("quit steps ran\n"));
    }
};

VARNELO_TEST_MAIN(TestTerminationSignals)
#include "tst_terminationsignals.moc"
