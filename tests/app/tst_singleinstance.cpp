#include "app/SingleInstance.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QUuid>

class TestSingleInstance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { m_name = QStringLiteral("varnelo-test-") + QUuid::createUuid().toString(QUuid::Id128); }

    void secondLaunchHandsOverToTheFirst()
    {
        SingleInstance first(m_name);
        QVERIFY(first.claim());
        QSignalSpy reopen(&first, &SingleInstance::reopenRequested);

        SingleInstance second(m_name);
        QVERIFY(!second.claim());
        QVERIFY(reopen.wait(5000));
        QCOMPARE(reopen.count(), 1);
    }

    void leftoverSocketFromADeadInstanceIsTakenOver()
    {
        // A socket file nobody listens on, as a crashed instance leaves behind.
        const QString path = QDir::tempPath() + QLatin1Char('/') + m_name;
        QFile leftover(path);
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.close();

        SingleInstance instance(m_name);
        QVERIFY(instance.claim());
        QSignalSpy reopen(&instance, &SingleInstance::reopenRequested);
        SingleInstance later(m_name);
        QVERIFY(!later.claim());
        QVERIFY(reopen.wait(5000));
    }

    void unrelatedBytesAreIgnored()
    {
        SingleInstance first(m_name);
        QVERIFY(first.claim());
        QSignalSpy reopen(&first, &SingleInstance::reopenRequested);

        QLocalSocket socket;
        socket.connectToServer(m_name);
        QVERIFY(socket.waitForConnected(2000));
        socket.write("open /etc/passwd\n");
        socket.waitForBytesWritten(2000);
        socket.disconnectFromServer();

        SingleInstance second(m_name);
        QVERIFY(!second.claim());
        QVERIFY(reopen.wait(5000));
        QCOMPARE(reopen.count(), 1);
    }

private:
    QString m_name;
};

VARNELO_TEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
