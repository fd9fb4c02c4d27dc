#include "app/StatusItem.h"
#include "app/StatusPanelController.h"
#include "core/ChangeNotifications.h"
#include "core/SwitchStore.h"
#include "platform/Preferences.h"
#include "platform/TrayHosts.h"
#include "support/FakeStatusNotifierWatcher.h"
#include "support/FakeSwitch.h"
#include "support/FakeTrayHosts.h"
#include "support/TestMain.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QThread>

#include <memory>

namespace {

// The app as far as its status item goes: one switch, and a controller that follows the
// trays `hosts` tell of (it takes them) and watches no clicks.
struct AppOnTrays {
    explicit AppOnTrays(TrayHosts *hosts)
        : store(oneSwitch(), preferences)
        , controller(store, preferences, changes, followingTrays(hosts), [](const QString &) {})
    {}

    static std::vector<std::unique_ptr<SwitchToggle>> oneSwitch()
    {
        std::vector<std::unique_ptr<SwitchToggle>> switches;
        switches.push_back(std::make_unique<FakeSwitch>(SwitchID::darkMode));
        return switches;
    }

    static StatusPanelController::Sources followingTrays(TrayHosts *hosts)
    {
        StatusPanelController::Sources sources;
        sources.makeClickMonitor = [] { return std::unique_ptr<GlobalClickMonitor>(); };
        sources.makeTrayHosts = [hosts] { return std::unique_ptr<TrayHosts>(hosts); };
        return sources;
    }

    Preferences preferences;
    SwitchStore store;
    ChangeNotifications changes;
    StatusPanelController controller;
};

} // namespace

// The status item among the trays of a real X display, beside Qt's own tray icon, which
// puts itself on the session bus as a StatusNotifier item where a host is there when Qt
// first makes one.
class TestStatusItemTrays : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A tray that comes with both kinds, the X screen's embedding tray heard first and its
    // StatusNotifier host a moment later (GNOME's extension turned on): the host is shown
    // one item of the app's, its own, and never a second one from another connection.
    void aHostSeesOneItemOfTheApps()
    {
        // On a thread of its own, to answer the calls Qt makes and waits for on this one.
        QThread hostThread;
        auto *watcher = new FakeStatusNotifierWatcher(QStringLiteral("host"));
        FakeStatusNotifierWatcher &host = *watcher;
        watcher->moveToThread(&hostThread);
        hostThread.start();
        // Gone on its own thread, where the bus delivers to it.
        const auto stopHost = qScopeGuard([&hostThread, watcher] {
            QMetaObject::invokeMethod(
                watcher, [watcher] { delete watcher; }, Qt::BlockingQueuedConnection);
            hostThread.quit();
            hostThread.wait();
        });
        const auto read = [&host](QStringList (FakeStatusNotifierWatcher::*getter)() const) {
            QStringList value;
            QMetaObject::invokeMethod(
                &host, [&host, &value, getter] { value = (host.*getter)(); }, Qt::BlockingQueuedConnection);
            return value;
        };
        bool appeared = false;
        QMetaObject::invokeMethod(
            &host, [&host, &appeared] { appeared = host.appear(); }, Qt::BlockingQueuedConnection);
        QVERIFY(appeared);
        const QDBusConnection app = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("app"));
        auto *hosts = new FakeTrayHosts(app);
        hosts->set(TrayHosts::Kind::none);
        AppOnTrays onTrays(hosts);
        StatusPanelController &controller = onTrays.controller;
        QVERIFY(controller.statusItem());
        QVERIFY(controller.statusItem()->barWindow());

        hosts->set(TrayHosts::Kind::embedding);
        QTRY_COMPARE(read(&FakeStatusNotifierWatcher::registrants).size(), 1);
        hosts->set(TrayHosts::Kind::statusNotifier);
        QTRY_VERIFY(controller.statusItem() && controller.statusItem()->isHeld());
        QVERIFY(!controller.statusItem()->barWindow());

        QCOMPARE(read(&FakeStatusNotifierWatcher::registrants), QStringList{app.baseService()});
        QCOMPARE(read(&FakeStatusNotifierWatcher::items).size(), 1);
        // No other connection of the app's offers an item either, for a host that looks
        // for items itself (GNOME's extension does when it starts).
        const QStringList names = app.interface()->registeredServiceNames().value();
        const QString itemPrefix = QStringLiteral("org.kde.StatusNotifierItem-");
        QCOMPARE(names.filter(itemPrefix).size(), 1);
    }

    // The X screen's tray is there, with a StatusNotifier host beside it, and the session bus
    // has not been reached by the end of the first wait (a launch under heavy load): the app
    // has no bus to put its own item on yet, so the toolkit's icon stands in. The app's item
    // would be refused there, and the strip shown with the tray said not to keep it. Once
    // the bus is reached, the app's own item takes the place, the only one on the bus.
    void anIconBeforeTheBusIsReachedIsTheToolkits()
    {
        FakeStatusNotifierWatcherThread host(QStringLiteral("host"));
        QVERIFY(host.run([](FakeStatusNotifierWatcher &watcher) { return watcher.appear(); }));
        auto *hosts = new FakeTrayHosts(QDBusConnection(QStringLiteral("not reached")));
        hosts->set(TrayHosts::Kind::embedding, false);
        AppOnTrays onTrays(hosts);
        StatusPanelController &controller = onTrays.controller;
        QTRY_VERIFY_WITH_TIMEOUT(controller.statusItem(), StatusPanelController::trayAnswerWaitMilliseconds * 2);
        QCOMPARE(controller.statusItem()->presentation(), StatusItem::Presentation::tray);
        QVERIFY(controller.statusItem()->isHeld());
        QSignalSpy moved(&controller, &StatusPanelController::statusItemChanged);

        const QDBusConnection app = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("app"));
        hosts->showItemsOn(app);
        hosts->set(TrayHosts::Kind::embedding, true);
        QCOMPARE(moved.size(), 1);
        QTRY_VERIFY(controller.statusItem()->isHeld());
        QVERIFY(!controller.statusItem()->barWindow());
        QVERIFY(host.run([](FakeStatusNotifierWatcher &watcher) { return watcher.registrants(); })
                    .contains(app.baseService()));
        const QString itemPrefix = QStringLiteral("org.kde.StatusNotifierItem-");
        QTRY_COMPARE(app.interface()->registeredServiceNames().value().filter(itemPrefix).size(), 1);
    }
};

VARNELO_TEST_MAIN(TestStatusItemTrays)
#include "tst_statusitemtrays.moc"
