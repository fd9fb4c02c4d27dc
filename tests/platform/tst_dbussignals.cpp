/*
 * Tests DBusSignals::subscribe and unsubscribe on the session bus. A second, named connection
 * sends a boolean Changed signal, and the test object's slots record what they hear. init
 * subscribes the witnessed slot before every test, so a test can wait until a signal has arrived
 * at all before asserting that another slot did not hear it. cleanup removes that subscription
 * again.
 */
#include "platform/DBusSignals.h"
#include "support/TestMain.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace {

const QString kPath = QStringLiteral("/org/varnelo/Test");
const QString kInterface = QStringLiteral("org.varnelo.Test");
const QString kName = QStringLiteral("Changed");

} // namespace

// Runs on a private session bus: the signals it sends reach no one else.
class TestDBusSignals : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    // Records what the subscription under test delivers.
    void changed(bool value) { m_heard.append(value); }
    // Hears every signal, so a test knows when one has been delivered.
    void witnessed(bool value) { m_witnessed.append(value); }

private:
    QList<bool> m_heard;
    QList<bool> m_witnessed;

    // Sends the test signal from a second connection.
    void send(bool value)
    {
        // A separate connection, so the signal comes from a sender other than the listening one.
        // It is disconnected right after the send.
        auto sender = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("sender"));
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, kName);
        signal.setArguments({value});
        QVERIFY(sender.send(signal));
        QDBusConnection::disconnectFromBus(QStringLiteral("sender"));
    }

private Q_SLOTS:
    void init()
    {
        m_heard.clear();
        m_witnessed.clear();
        // The witness is subscribed before every test, so its list shows which signals have
        // arrived.
        QVERIFY(DBusSignals::subscribe(QDBusConnection::sessionBus(), QString(), kPath, kInterface, kName, this,
                                       "witnessed(bool)"));
    }

    void cleanup()
    {
        DBusSignals::unsubscribe(QDBusConnection::sessionBus(), QString(), kPath, kInterface, kName, this,
                                 "witnessed(bool)");
    }

    void aSubscribedSlotHearsTheSignalUntilUnsubscribed()
    {
        auto bus = QDBusConnection::sessionBus();
        QVERIFY(DBusSignals::subscribe(bus, QString(), kPath, kInterface, kName, this, "changed(bool)"));
        send(true);
        QTRY_COMPARE(m_heard, QList<bool>{true});

        QVERIFY(DBusSignals::unsubscribe(bus, QString(), kPath, kInterface, kName, this, "changed(bool)"));
        send(false);
        // Waiting until the witness has both signals proves the second one was delivered. An
        // unchanged m_heard then shows the unsubscribed slot really missed it.
        QTRY_COMPARE(m_witnessed, (QList<bool>{true, false}));
        QCOMPARE(m_heard, QList<bool>{true});
    }

    void aSlotTheReceiverLacksSubscribesNothing_data()
    {
        QTest::addColumn<QByteArray>("slot");
        // Both rows name a slot the receiver lacks: one by spelling, one by argument type.
        QTest::newRow("misspelt") << QByteArray("chnaged(bool)");
        QTest::newRow("other arguments") << QByteArray("changed(QString)");
    }
    void aSlotTheReceiverLacksSubscribesNothing()
    {
        QFETCH(QByteArray, slot);
        // The warning must be emitted; ignoreMessage also keeps it out of the log.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("has no slot")));
        // subscribe returns false and subscribes nothing, so the signal sent next reaches only the
        // witness.
        QVERIFY(!DBusSignals::subscribe(QDBusConnection::sessionBus(), QString(), kPath, kInterface, kName, this,
                                        slot.constData()));
        send(true);
        QTRY_COMPARE(m_witnessed, QList<bool>{true});
        QVERIFY(m_heard.isEmpty());
    }
};

VARNELO_TEST_MAIN(TestDBusSignals)
#include "tst_dbussignals.moc"
