#include "platform/SessionBus.h"
#include "support/TestMain.h"

#include <QFile>
#include <QLocalServer>
#include <QTemporaryDir>

using namespace std::chrono_literals;

// The check made before the application starts: whether the session bus answers its
// greeting at all. The test runs on a private bus of its own.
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

private:
    QTemporaryDir m_folder;
    QByteArray m_busAddress;
    QLocalServer m_silent;
};

VARNELO_TEST_MAIN(TestSessionBus)
#include "tst_sessionbus.moc"
