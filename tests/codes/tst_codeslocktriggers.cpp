/*
 * Checks that CodesLockTriggers locks a loaded CodesStore on logind and screen-saver signals
 * meaning the user went away: sleep, session lock, the session made inactive, the screen saver on.
 * It leaves the store loaded on their opposites, on other session properties, and on a sleep
 * signal from a sender that does not own logind's name. A named "emitter" connection owns both
 * service names for the whole run, so signals it sends pass for the real services. Each test gets
 * a fresh store over a GatedCodeVault holding one account. It counts deliveries in m_heard through
 * a subscription on the triggers' own connection, so it knows a signal arrived before checking the
 * store.
 */
#include "CodesStoreFakes.h"
#include "codes/CodesLockTriggers.h"
#include "codes/CodesStore.h"
#include "platform/DBusSignals.h"
#include "support/FakeClock.h"
#include "support/TaskOutcome.h"
#include "support/TestMain.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSignalSpy>

// Every source is heard on the test's private session bus: logind's signals are sent
// there by a second connection that owns logind's name, as logind would send them on
// the system bus.
class TestCodesLockTriggers : public QObject
{
    Q_OBJECT

private:
    // Rebuilt by init() for every test; the store is built from the clock, unlocker and
    // pasteboard, and the triggers from the store.
    std::unique_ptr<FakeClock> m_clock;
    std::shared_ptr<GatedCodeVault> m_vault;
    std::unique_ptr<FakeUnlocker> m_unlocker;
    std::unique_ptr<FakePasteboard> m_pasteboard;
    std::unique_ptr<CodesStore> m_store;
    std::unique_ptr<CodesLockTriggers> m_triggers;

    // Qt returns the existing connection for a name already connected, so every call yields the
    // one that owns the service names registered in initTestCase.
    static QDBusConnection emitter()
    {
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("emitter"));
    }

    // Each test starts from the loaded state, so a locked state afterwards can only come from the
    // signal.
    void loadStore()
    {
        auto unlocking = startTask(m_store->unlock());
        QTRY_VERIFY(unlocking->finished);
        QCOMPARE(m_store->loadState(), CodesStore::LoadState::loaded);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        QDBusConnection bus = emitter();
        QVERIFY(bus.isConnected());
        // Owning these names is what lets the emitter's signals through;
        // aSignalFromAnotherSenderIsIgnored sends the same signal from a connection that owns
        // neither.
        QVERIFY(bus.registerService(CodesLockTriggers::logindService));
        QVERIFY(bus.registerService(CodesLockTriggers::screenSaverService));
    }

    void init()
    {
        m_clock = std::make_unique<FakeClock>();
        m_vault = std::make_shared<GatedCodeVault>();
        OTPAccount account;
        account.id = QUuid::createUuid();
        account.secret = "key";
        account.issuer = QStringLiteral("GitHub");
        account.createdAt = m_clock->now();
        m_vault->put(account);
        m_unlocker = std::make_unique<FakeUnlocker>();
        m_pasteboard = std::make_unique<FakePasteboard>();
        m_store = std::make_unique<CodesStore>(m_vault, *m_unlocker, *m_pasteboard, *m_clock, CodesStore::Timing{});
        // Both buses given are the session bus, so logind's signals are heard on the test's
        // private bus.
        m_triggers =
            std::make_unique<CodesLockTriggers>(*m_store, QDBusConnection::sessionBus(), QDBusConnection::sessionBus());
        QVERIFY(m_triggers->isListening());
    }

    void cleanup()
    {
        // Triggers first: they were built over the store and must not outlive it.
        m_triggers.reset();
        m_store.reset();
    }

    void signalLocksTheStore_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("interface");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariantList>("arguments");
        QTest::addColumn<bool>("locks");

        const QString manager = QStringLiteral("/org/freedesktop/login1");
        const QString session = QStringLiteral("/org/freedesktop/login1/session/_32");
        const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
        const QString sessionInterface = CodesLockTriggers::logindSession;
        // Arguments of PropertiesChanged: the interface, the changed properties and an empty list
        // of invalidated ones.
        const auto activeChange = [&](bool active) {
            return QVariantList{sessionInterface, QVariantMap{{QStringLiteral("Active"), active}}, QStringList{}};
        };

        QTest::newRow("going to sleep") << manager << CodesLockTriggers::logindManager << "PrepareForSleep"
                                        << QVariantList{true} << true;
        QTest::newRow("waking up") << manager << CodesLockTriggers::logindManager << "PrepareForSleep"
                                   << QVariantList{false} << false;
        QTest::newRow("session locked") << session << sessionInterface << "Lock" << QVariantList{} << true;
        QTest::newRow("session switched away")
            << session << properties << "PropertiesChanged" << activeChange(false) << true;
        QTest::newRow("session switched to")
            << session << properties << "PropertiesChanged" << activeChange(true) << false;
        // A change that does not touch Active must not lock.
        QTest::newRow("other property of the session")
            << session << properties << "PropertiesChanged"
            << QVariantList{sessionInterface, QVariantMap{{QStringLiteral("IdleHint"), false}}, QStringList{}} << false;
        QTest::newRow("screen saver starts") << "/org/freedesktop/ScreenSaver" << CodesLockTriggers::screenSaverService
                                             << "ActiveChanged" << QVariantList{true} << true;
        // The screen saver's signal locks on either object path.
        QTest::newRow("screen saver on the short path")
            << "/ScreenSaver" << CodesLockTriggers::screenSaverService << "ActiveChanged" << QVariantList{true} << true;
        QTest::newRow("screen saver stops") << "/org/freedesktop/ScreenSaver" << CodesLockTriggers::screenSaverService
                                            << "ActiveChanged" << QVariantList{false} << false;
    }

    void signalLocksTheStore()
    {
        QFETCH(QString, path);
        QFETCH(QString, interface);
        QFETCH(QString, name);
        QFETCH(QVariantList, arguments);
        QFETCH(bool, locks);
        loadStore();

        // The test hears the signal on the triggers' own connection, so once it has
        // heard it, the triggers have too.
        QVERIFY(DBusSignals::subscribe(QDBusConnection::sessionBus(), QString(), path, interface, name, this,
                                       "heard(QDBusMessage)"));
        // Reset before sending, so the count covers only this signal.
        m_heard = 0;
        QDBusMessage signal = QDBusMessage::createSignal(path, interface, name);
        signal.setArguments(arguments);
        QVERIFY(emitter().send(signal));
        QTRY_COMPARE(m_heard, 1);
        QCOMPARE(m_store->loadState(), locks ? CodesStore::LoadState::locked : CodesStore::LoadState::loaded);
        // A lock also empties the list of accounts.
        QCOMPARE(m_store->accounts().isEmpty(), locks);
        DBusSignals::unsubscribe(QDBusConnection::sessionBus(), QString(), path, interface, name, this,
                                 "heard(QDBusMessage)");
    }

    // A reload held in the vault is overtaken by a lock; when it is let through, its result must
    // not bring the accounts back.
    void lockDuringALoadDropsItsResult()
    {
        loadStore();
        m_vault->holdLoads();
        auto reload = startTask(m_store->reload());
        // The second load call: the first was loadStore's, so the reload has reached the vault and
        // is held.
        QTRY_COMPARE(m_vault->loadCalls(), 2);

        QDBusMessage signal =
            QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/ScreenSaver"),
                                       CodesLockTriggers::screenSaverService, QStringLiteral("ActiveChanged"));
        signal.setArguments({true});
        QVERIFY(emitter().send(signal));
        QTRY_COMPARE(m_store->loadState(), CodesStore::LoadState::locked);

        // Lets the held load finish only after the store is locked.
        m_vault->openGate(1);
        QTRY_VERIFY(reload->finished);
        QCOMPARE(m_store->loadState(), CodesStore::LoadState::locked);
        QVERIFY(m_store->accounts().isEmpty());
    }

    void aSignalFromAnotherSenderIsIgnored()
    {
        loadStore();
        // The same signal, but not from the owner of logind's name.
        const QString path = QStringLiteral("/org/freedesktop/login1");
        QVERIFY(DBusSignals::subscribe(QDBusConnection::sessionBus(), QString(), path, CodesLockTriggers::logindManager,
                                       QStringLiteral("PrepareForSleep"), this, "heard(QDBusMessage)"));
        m_heard = 0;
        auto stranger = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("stranger"));
        QDBusMessage signal =
            QDBusMessage::createSignal(path, CodesLockTriggers::logindManager, QStringLiteral("PrepareForSleep"));
        signal.setArguments({true});
        QVERIFY(stranger.send(signal));
        // The test's own subscription hears it, so the triggers had the chance to act and did not.
        QTRY_COMPARE(m_heard, 1);
        QCOMPARE(m_store->loadState(), CodesStore::LoadState::loaded);
        DBusSignals::unsubscribe(QDBusConnection::sessionBus(), QString(), path, CodesLockTriggers::logindManager,
                                 QStringLiteral("PrepareForSleep"), this, "heard(QDBusMessage)");
        // Named connections stay open until dropped by name.
        QDBusConnection::disconnectFromBus(QStringLiteral("stranger"));
    }

    // Counts every delivery of the subscribed signal; tests reset it and wait for it to reach 1.
    void heard(const QDBusMessage &) { ++m_heard; }

private:
    int m_heard = 0;
};

VARNELO_TEST_MAIN(TestCodesLockTriggers)
#include "tst_codeslocktriggers.moc"
