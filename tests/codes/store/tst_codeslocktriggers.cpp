/*
 * Checks that CodesLockTriggers locks a loaded CodesStore when logind, the freedesktop screen
 * saver or the GNOME screen saver sends a lock-like signal, or when the displays fall asleep, and
 * leaves it loaded for the opposite signals, for unrelated properties and for senders other than a
 * name's owner. Each row gets a new store over a GatedCodeVault holding one account, then triggers
 * built on the session bus; init waits until every watched name's owner is known before anything
 * is sent. Signals come from the "emitter" connection, which owns the three names; the test
 * subscribes to each signal itself, so counting what it heard shows when the triggers have had it
 * too.
 */
#include "CodesStoreFakes.h"
#include "codes/store/CodesLockTriggers.h"
#include "codes/store/CodesStore.h"
#include "platform/DBusSignals.h"
#include "support/FakeClock.h"
#include "support/FakeDisplaySleepMonitor.h"
#include "support/LogCapture.h"
#include "support/TaskOutcome.h"
#include "support/TestMain.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QSignalSpy>

// Every source is heard on the test's private session bus: logind's signals are sent
// there by a second connection that owns logind's name, as logind would send them on
// the system bus.
class TestCodesLockTriggers : public QObject
{
    Q_OBJECT

private:
    // Rebuilt by init for every row; cleanup tears down the triggers first, then the display
    // monitor and the store they were built over.
    std::unique_ptr<FakeClock> m_clock;
    std::shared_ptr<GatedCodeVault> m_vault;
    std::unique_ptr<FakeUnlocker> m_unlocker;
    std::unique_ptr<FakePasteboard> m_pasteboard;
    std::unique_ptr<CodesStore> m_store;
    std::unique_ptr<FakeDisplaySleepMonitor> m_displays;
    std::unique_ptr<CodesLockTriggers> m_triggers;

    // connectToBus returns the existing connection when one of that name is already open, so every
    // call yields the one connection that registered the service names in initTestCase and so owns
    // them.
    static QDBusConnection emitter()
    {
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("emitter"));
    }

    // The test hears the signal too, from any sender.
    bool hear(const QString &path, const QString &interface, const QString &name)
    {
        // Kept so cleanup can undo the subscription even when a check fails before the end of the
        // row.
        m_hearing = QStringList{path, interface, name};
        // An empty service means no sender filter, unlike the triggers' subscriptions, so a
        // stranger's copy of the signal is heard here too; each one reaches heard(), which counts
        // it.
        return DBusSignals::subscribe(QDBusConnection::sessionBus(), QString(), path, interface, name, this,
                                      "heard(QDBusMessage)");
    }

    // Subscribes with the service as sender filter, as the triggers do, and sends probe signals
    // from the owning connection until one arrives; false when the subscription is refused or
    // nothing is heard.
    bool ownerIsKnown(const QString &service)
    {
        const QString path = QStringLiteral("/probe");
        const QString interface = QStringLiteral("org.varnelo.Probe");
        const QString name = QStringLiteral("Probe");
        if (!DBusSignals::subscribe(QDBusConnection::sessionBus(), service, path, interface, name, this,
                                    "probed(QDBusMessage)"))
            return false;
        // Cleared before the probes start, so only a probe heard through this subscription sets
        // it.
        m_probed = false;
        // Sent again until heard: the first ones may arrive before the owner is known.
        const bool heard = QTest::qWaitFor(
            [&] {
                // One probe per round, each waited on for up to 50 ms; the outer wait repeats
                // rounds for up to 20 s, about 400 probes at most.
                emitter().send(QDBusMessage::createSignal(path, interface, name));
                return QTest::qWaitFor([&] { return m_probed; }, 50);
            },
            20000);
        // Undone so later probes, for the next service or the next row, do not reach this slot
        // under this filter.
        DBusSignals::unsubscribe(QDBusConnection::sessionBus(), service, path, interface, name, this,
                                 "probed(QDBusMessage)");
        return heard;
    }

    // No result is queued in the fake unlocker, so the prompt succeeds and the vault's one account
    // is loaded; a lock then shows as an emptied list.
    void loadStore()
    {
        auto unlocking = startTask(m_store->unlock());
        QTRY_VERIFY(unlocking->finished);
        QCOMPARE(m_store->loadState(), CodesStore::LoadState::loaded);
    }

private Q_SLOTS:
    // Claimed once for the whole run: the triggers only take signals from these names' owner, so
    // signals from emitter() pass their filter and those from any other connection do not.
    void initTestCase()
    {
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        QDBusConnection bus = emitter();
        QVERIFY(bus.isConnected());
        QVERIFY(bus.registerService(CodesLockTriggers::logindService));
        QVERIFY(bus.registerService(CodesLockTriggers::screenSaverService));
        QVERIFY(bus.registerService(CodesLockTriggers::gnomeScreenSaverService));
    }

    void init()
    {
        m_clock = std::make_unique<FakeClock>();
        m_vault = std::make_shared<GatedCodeVault>();
        // A loaded store lists this account, so a lock is visible as an empty list as well as a
        // state.
        OTPAccount account;
        account.id = QUuid::createUuid();
        account.secret = "key";
        account.issuer = QStringLiteral("GitHub");
        account.createdAt = m_clock->now();
        m_vault->put(account);
        m_unlocker = std::make_unique<FakeUnlocker>();
        m_pasteboard = std::make_unique<FakePasteboard>();
        m_store = std::make_unique<CodesStore>(m_vault, *m_unlocker, *m_pasteboard, *m_clock, CodesStore::Timing{});
        m_displays = std::make_unique<FakeDisplaySleepMonitor>();
        // The same session bus is given as both the system bus and the session bus, so logind's
        // signals are listened for there too.
        m_triggers = std::make_unique<CodesLockTriggers>(*m_store, *m_displays, QDBusConnection::sessionBus(),
                                                         QDBusConnection::sessionBus());
        QVERIFY(m_triggers->isListening());
        // The triggers hear each service only from its owner, whose name QtDBus looks
        // up after the subscription returns; a signal sent before the answer is
        // dropped. A probe from each service, heard with the same owner filter on the
        // same connection, shows the lookups have ended.
        for (const QString &service : {CodesLockTriggers::logindService, CodesLockTriggers::screenSaverService,
                                       CodesLockTriggers::gnomeScreenSaverService})
            QVERIFY2(ownerIsKnown(service), qPrintable(service));
    }

    void cleanup()
    {
        // Undone here, so a failed check cannot leave it to refuse the next row's.
        if (m_hearing) {
            DBusSignals::unsubscribe(QDBusConnection::sessionBus(), QString(), m_hearing->at(0), m_hearing->at(1),
                                     m_hearing->at(2), this, "heard(QDBusMessage)");
            m_hearing.reset();
        }
        // The "stranger" connection is opened only by the other-sender rows; closing it here gives
        // the next row a fresh one.
        QDBusConnection::disconnectFromBus(QStringLiteral("stranger"));
        m_triggers.reset();
        m_displays.reset();
        m_store.reset();
    }

    // Each row is one signal with its arguments and whether it must lock. PropertiesChanged
    // carries the interface name, a map of changed properties and a list of invalidated ones.
    void signalLocksTheStore_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("interface");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariantList>("arguments");
        QTest::addColumn<bool>("locks");

        // Any session object path serves: the rows send the session's signals on it from the owner
        // of logind's name.
        const QString manager = QStringLiteral("/org/freedesktop/login1");
        const QString session = QStringLiteral("/org/freedesktop/login1/session/_32");
        const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
        const QString sessionInterface = CodesLockTriggers::logindSession;
        const auto activeChange = [&](bool active) {
            return QVariantList{sessionInterface, QVariantMap{{QStringLiteral("Active"), active}}, QStringList{}};
        };
        const auto lockedHintChange = [&](bool locked) {
            return QVariantList{sessionInterface, QVariantMap{{QStringLiteral("LockedHint"), locked}}, QStringList{}};
        };

        // PrepareForSleep carries true before sleeping and false after waking; only true locks.
        QTest::newRow("going to sleep") << manager << CodesLockTriggers::logindManager << "PrepareForSleep"
                                        << QVariantList{true} << true;
        QTest::newRow("waking up") << manager << CodesLockTriggers::logindManager << "PrepareForSleep"
                                   << QVariantList{false} << false;
        QTest::newRow("session locked") << session << sessionInterface << "Lock" << QVariantList{} << true;
        // Active turning false means another session took the seat, which locks; turning true does
        // not.
        QTest::newRow("session switched away")
            << session << properties << "PropertiesChanged" << activeChange(false) << true;
        QTest::newRow("session switched to")
            << session << properties << "PropertiesChanged" << activeChange(true) << false;
        // A change to a property other than Active or LockedHint on the session interface leaves
        // the store loaded.
        QTest::newRow("other property of the session")
            << session << properties << "PropertiesChanged"
            << QVariantList{sessionInterface, QVariantMap{{QStringLiteral("IdleHint"), false}}, QStringList{}} << false;
        // The freedesktop screen saver is heard on both its long and its short object path.
        QTest::newRow("screen saver starts") << "/org/freedesktop/ScreenSaver" << CodesLockTriggers::screenSaverService
                                             << "ActiveChanged" << QVariantList{true} << true;
        QTest::newRow("screen saver on the short path")
            << "/ScreenSaver" << CodesLockTriggers::screenSaverService << "ActiveChanged" << QVariantList{true} << true;
        QTest::newRow("screen saver stops") << "/org/freedesktop/ScreenSaver" << CodesLockTriggers::screenSaverService
                                            << "ActiveChanged" << QVariantList{false} << false;
        QTest::newRow("GNOME screen saver starts")
            << "/org/gnome/ScreenSaver" << CodesLockTriggers::gnomeScreenSaverService << "ActiveChanged"
            << QVariantList{true} << true;
        QTest::newRow("GNOME screen saver stops")
            << "/org/gnome/ScreenSaver" << CodesLockTriggers::gnomeScreenSaverService << "ActiveChanged"
            << QVariantList{false} << false;
        QTest::newRow("session marked locked")
            << session << properties << "PropertiesChanged" << lockedHintChange(true) << true;
        QTest::newRow("session marked unlocked")
            << session << properties << "PropertiesChanged" << lockedHintChange(false) << false;
        // LockedHint locks only when the change names the session interface; the same property on
        // the user interface is ignored.
        QTest::newRow("locked hint of another interface")
            << session << properties << "PropertiesChanged"
            << QVariantList{QStringLiteral("org.freedesktop.login1.User"),
                            QVariantMap{{QStringLiteral("LockedHint"), true}}, QStringList{}}
            << false;
    }

    void signalLocksTheStore()
    {
        QFETCH(QString, path);
        QFETCH(QString, interface);
        QFETCH(QString, name);
        QFETCH(QVariantList, arguments);
        QFETCH(bool, locks);
        // Loaded first, so a locking signal changes the state from loaded to locked.
        loadStore();

        // The test hears the signal on the triggers' own connection, so once it has
        // heard it, the triggers have too.
        QVERIFY(hear(path, interface, name));
        // Reset after subscribing; the retried comparison then waits for exactly one delivery of
        // the signal sent next.
        m_heard = 0;
        QDBusMessage signal = QDBusMessage::createSignal(path, interface, name);
        signal.setArguments(arguments);
        QVERIFY(emitter().send(signal));
        QTRY_COMPARE(m_heard, 1);
        // The list is empty exactly when the store is locked.
        QCOMPARE(m_store->loadState(), locks ? CodesStore::LoadState::locked : CodesStore::LoadState::loaded);
        QCOMPARE(m_store->accounts().isEmpty(), locks);
    }

    // A session bus that answers after the launch: the triggers were built without it, and
    // the screen savers' join once it is there.
    void theScreenSaversJoinFromALateSessionBus()
    {
        m_triggers.reset();
        // A named connection that was never opened: it is not connected, so the triggers start
        // without any session bus.
        const QDBusConnection noBus(QStringLiteral("no bus"));
        m_triggers = std::make_unique<CodesLockTriggers>(*m_store, *m_displays, QDBusConnection::sessionBus(), noBus);
        QVERIFY(m_triggers->hearsLogind());
        QVERIFY(!m_triggers->hearsScreenSavers());
        QVERIFY(!m_triggers->isListening());

        // Joining the real session bus later makes the screen savers heard and the triggers
        // listening as a whole.
        QVERIFY(m_triggers->joinSessionBus(QDBusConnection::sessionBus()));
        QVERIFY(m_triggers->hearsScreenSavers());
        QVERIFY(m_triggers->isListening());
        // The new subscriptions look up their owners afresh, so the probe is needed again before a
        // signal can be relied on.
        QVERIFY(ownerIsKnown(CodesLockTriggers::gnomeScreenSaverService));
        loadStore();
        const QString path = QStringLiteral("/org/gnome/ScreenSaver");
        const QString name = QStringLiteral("ActiveChanged");
        QVERIFY(hear(path, CodesLockTriggers::gnomeScreenSaverService, name));
        m_heard = 0;
        QDBusMessage signal = QDBusMessage::createSignal(path, CodesLockTriggers::gnomeScreenSaverService, name);
        signal.setArguments({true});
        QVERIFY(emitter().send(signal));
        QTRY_COMPARE(m_heard, 1);
        QCOMPARE(m_store->loadState(), CodesStore::LoadState::locked);
    }

    void displaysGoingToSleepLockTheStore()
    {
        loadStore();
        QVERIFY(m_displays->isRunning());
        // No waiting follows: the fake monitor's sleep reaches the store within the call.
        m_displays->fallAsleep();
        QCOMPARE(m_store->loadState(), CodesStore::LoadState::locked);
        QVERIFY(m_store->accounts().isEmpty());
    }

    // A missing system bus is expected (containers, bare X): noted at debug level, which
    // stays silent unless the user's logging rules ask for it.
    void aMissingBusIsQuietUnlessDebugIsAskedFor()
    {
        const QDBusConnection noBus(QStringLiteral("no bus"));
        QVERIFY(!noBus.isConnected());
        {
            const LogCapture capture({QStringLiteral("Varnelo.codes")});
            // Without debug rules the note about the missing bus produces no captured line.
            const CodesLockTriggers quiet(*m_store, *m_displays, noBus, QDBusConnection::sessionBus());
            QVERIFY(!quiet.isListening());
            QCOMPARE(capture.lines(), QStringList());
        }
        // With debug enabled for the app's categories, the same construction writes exactly one
        // debug line.
        QLoggingCategory::setFilterRules(QStringLiteral("Varnelo.*.debug=true"));
        // Resets the rules even when a check below fails, so later rows log as usual.
        const auto restore = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
        const LogCapture capture({QStringLiteral("Varnelo.codes")});
        const CodesLockTriggers told(*m_store, *m_displays, noBus, QDBusConnection::sessionBus());
        QCOMPARE(capture.lines().size(), 1);
        QVERIFY(capture.lines().constFirst().startsWith(QStringLiteral("debug: Not every lock trigger")));
    }

    void lockDuringALoadDropsItsResult()
    {
        loadStore();
        // Held only now: the unlock's load (call 0) has already run, so the reload's load is call
        // 1 and waits at gate 1.
        m_vault->holdLoads();
        auto reload = startTask(m_store->reload());
        // Two calls means the reload's load has read the vault and is waiting at its gate.
        QTRY_COMPARE(m_vault->loadCalls(), 2);

        QDBusMessage signal =
            QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/ScreenSaver"),
                                       CodesLockTriggers::screenSaverService, QStringLiteral("ActiveChanged"));
        signal.setArguments({true});
        QVERIFY(emitter().send(signal));
        // The lock arrives through D-Bus while that load is still held.
        QTRY_COMPARE(m_store->loadState(), CodesStore::LoadState::locked);

        // The stale load now returns its list, which must not reach the locked store.
        m_vault->openGate(1);
        QTRY_VERIFY(reload->finished);
        QCOMPARE(m_store->loadState(), CodesStore::LoadState::locked);
        QVERIFY(m_store->accounts().isEmpty());
    }

    // One row for each source: logind's manager, a screen saver and a session property.
    void aSignalFromAnotherSenderIsIgnored_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("interface");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariantList>("arguments");

        QTest::newRow("going to sleep") << QStringLiteral("/org/freedesktop/login1") << CodesLockTriggers::logindManager
                                        << QStringLiteral("PrepareForSleep") << QVariantList{true};
        QTest::newRow("GNOME screen saver starts")
            << QStringLiteral("/org/gnome/ScreenSaver") << CodesLockTriggers::gnomeScreenSaverService
            << QStringLiteral("ActiveChanged") << QVariantList{true};
        QTest::newRow("session marked locked")
            << QStringLiteral("/org/freedesktop/login1/session/_32")
            << QStringLiteral("org.freedesktop.DBus.Properties") << QStringLiteral("PropertiesChanged")
            << QVariantList{CodesLockTriggers::logindSession, QVariantMap{{QStringLiteral("LockedHint"), true}},
                            QStringList{}};
    }

    void aSignalFromAnotherSenderIsIgnored()
    {
        QFETCH(QString, path);
        QFETCH(QString, interface);
        QFETCH(QString, name);
        QFETCH(QVariantList, arguments);
        loadStore();
        // The same signal, but not from the owner of the service's name.
        QVERIFY(hear(path, interface, name));
        m_heard = 0;
        // A second session-bus connection that owns none of the watched names.
        auto stranger = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("stranger"));
        QDBusMessage signal = QDBusMessage::createSignal(path, interface, name);
        signal.setArguments(arguments);
        QVERIFY(stranger.send(signal));
        QTRY_COMPARE(m_heard, 1);
        // The test heard the stranger's signal, but the triggers' owner filter dropped it, so the
        // store stays loaded.
        QCOMPARE(m_store->loadState(), CodesStore::LoadState::loaded);
    }

    // Slot for hear()'s subscription; counts each delivery.
    void heard(const QDBusMessage &) { ++m_heard; }
    void probed(const QDBusMessage &) { m_probed = true; }

private:
    // Deliveries to heard() since the last reset.
    int m_heard = 0;
    bool m_probed = false;
    std::optional<QStringList> m_hearing; // path, interface and name the test hears
};

VARNELO_TEST_MAIN(TestCodesLockTriggers)
#include "tst_codeslocktriggers.moc"
