#pragma once

#include "codes/store/CodesStore.h"
#include "codes/store/CodesStoreFakes.h"
#include "codes/vault/CodeVaultFactory.h"
#include "core/AppPreferences.h"
#include "core/ChangeNotifications.h"
#include "core/KeychainStore.h"
#include "core/StatusItemHome.h"
#include "core/SwitchStore.h"
#include "core/UpdateService.h"
#include "deploys/DeployClientFactory.h"
#include "deploys/DeployWatchState.h"
#include "deploys/platforms/PlatformClients.h"
#include "look/ReduceMotionSetting.h"
#include "look/Symbols.h"
#include "platform/GlobalShortcuts.h"
#include "platform/KeychainError.h"
#include "platform/Preferences.h"
#include "platform/memory/InMemoryLocalNotifications.h"
#include "platform/memory/InMemorySecretStore.h"
#include "settings/SettingsBadgeDots.h"
#include "settings/SettingsServices.h"
#include "support/FakeClock.h"
#include "support/FakeSwitch.h"
#include "usage/UsageFakes.h"
#include "usage/UsageMonitor.h"
#include "usage/UsageProfiles.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>

// Fails the running test on any QML warning (a binding loop, a type error).
class QmlWarnings
{
public:
    static void install() { s_previous = qInstallMessageHandler(collect); }
    static QStringList take() { return std::exchange(s_warnings, {}); }

private:
    static void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type == QtWarningMsg && (message.contains(QLatin1String("qrc:/")) ||
                                     message.contains(QLatin1String("qml")) || message.contains(QLatin1String("loop"))))
            s_warnings.append(message);
        s_previous(type, context, message);
    }

    static inline QtMessageHandler s_previous = nullptr;
    static inline QStringList s_warnings;
};

// The in-memory secret store, whose deletes can be made to fail as a locked keyring's do.
class TestSecretStore : public InMemorySecretStore
{
public:
    void remove(const QString &service, const QString &account) override
    {
        if (removeFails)
            throw KeychainError(QStringLiteral("delete"), 2, QStringLiteral("The keyring is locked."));
        InMemorySecretStore::remove(service, account);
    }

    bool removeFails = false;
};

// What the shell's actions were asked to do, in order.
struct ActionJournal {
    QStringList entries;
    QList<SupportContact::Draft> drafts;
    // The answers of the file choosers; none stands for Cancel.
    std::optional<QString> savePath;
    std::optional<QString> openPath;
    QString suggestedName;
    // Whether the desktop has a mail client for compose to open.
    bool hasMailClient = true;
};

// The settings pages' world, fresh per test: one preference store shared by the switch
// store and the views (as in the app), a switch store over one fake per switch, the
// codes store over the in-memory vault with a fake device-owner prompt, an update
// service without a feed, and SettingsServices with recording actions, all provided to
// the engines the test builds.
// The whole settings window, at the size the app opens it.
inline const QByteArray kSettingsWindow = R"(
import QtQuick
import Varnelo.Settings

Window {
    width: 780
    height: 540
    visible: true

    SettingsView {
        objectName: "settingsView"
    }
}
)";

class SettingsFixture
{
public:
    // `unavailable` switches are left out of the store, as on a machine without them.
    // `makeShortcuts` builds the shortcut service over the fixture's preferences; by
    // default one in memory.
    explicit SettingsFixture(const std::set<SwitchID> &unavailable = {},
                             const std::function<std::unique_ptr<GlobalShortcuts>(Preferences &)> &makeShortcuts = {})
        : shortcuts(makeShortcuts ? makeShortcuts(preferences) : std::make_unique<InMemoryGlobalShortcuts>())
    {
        autostart.setAutoRemove(true);
        // The Usage page makes profile folders in the home folder: never the user's.
        qputenv("HOME", QFile::encodeName(home.path()));
        PlatformClients::registerAll(deployClients);
        deploys =
            std::make_unique<DeployWatchState>(preferences, keychain, notifications, changes, clock, deployClients,
                                               [this](const QUrl &url) { journal.entries.append(url.toString()); });
        DeployWatchState::provide(deploys.get());
        buildUsage();
        buildStore(unavailable);
        AppPreferences::provide(&viewPreferences);
        StatusItemHome::provide(&statusItemHome);
        ReduceMotionSetting::provide(&reduceMotion);
        Symbols::provide(&symbols);
        codes = std::make_unique<CodesStore>(
            std::shared_ptr<CodeVault>(CodeVaultFactory::makeDefault(Facilities::inMemory)), unlocker, pasteboard,
            clock, CodesStore::Timing{});
        buildServices();
    }

    ~SettingsFixture()
    {
        window.reset();
        engine.reset();
        // The usage queries and sign-ins a case left waiting end, so no task outlives it.
        for (const auto &client : {claude, codex})
            client->failAll();
        for (const auto &starter : {claudeSignIn, codexSignIn})
            starter->failAll();
        if (!QTest::qWaitFor(
                [this] { return claude->live + codex->live + claudeSignIn->live + codexSignIn->live == 0; }))
            qWarning("A usage query or sign-in of the fixture did not end.");
        SettingsServices::provide(nullptr);
        qputenv("HOME", m_previousHome);
        DeployWatchState::provide(nullptr);
        UsageMonitor::provide(nullptr);
        AppPreferences::provide(nullptr);
        StatusItemHome::provide(nullptr);
        ReduceMotionSetting::provide(nullptr);
        Symbols::provide(nullptr);
    }

    // A new store over the same preferences, as after a restart.
    void restart(const std::set<SwitchID> &unavailable = {})
    {
        window.reset();
        engine.reset();
        services.reset();
        store.reset();
        buildStore(unavailable);
        buildServices();
    }

    // An update service with a feed at `address`, over the same preferences, as in a build
    // that names one; the views are built afresh. Nothing is fetched until a check starts.
    void useUpdateFeed(const QString &address)
    {
        window.reset();
        engine.reset();
        services.reset();
        updates = std::make_unique<UpdateService>(address, preferences, clock, QStringLiteral("1.0"));
        buildServices();
    }

    // A codes store over `vault` in place of the one in memory; the views are built afresh.
    void useCodesVault(std::shared_ptr<CodeVault> vault)
    {
        window.reset();
        engine.reset();
        services.reset();
        codes = std::make_unique<CodesStore>(std::move(vault), unlocker, pasteboard, clock, CodesStore::Timing{});
        buildServices();
    }

    // Builds `qml` (a Window) in a fresh engine; stops the test when it cannot.
    [[nodiscard]] bool load(const QByteArray &qml, const QVariantMap &initialProperties = {})
    {
        window.reset();
        engine = std::make_unique<QQmlEngine>();
        QQmlComponent component(engine.get());
        component.setData(qml, QUrl(QStringLiteral("qrc:/settingstests/Harness.qml")));
        if (!component.isReady()) {
            qWarning("%s", qPrintable(component.errorString()));
            return false;
        }
        QObject *object = component.createWithInitialProperties(initialProperties);
        window.reset(qobject_cast<QQuickWindow *>(object));
        if (!window) {
            delete object;
            return false;
        }
        return QTest::qWaitForWindowExposed(window.get());
    }

    // By object name, in the visual tree first (items a Repeater made have no object
    // parent), then among the objects.
    template <typename T = QQuickItem> T *find(const QString &objectName) const
    {
        if (!window)
            return nullptr;
        for (QQuickItem *item : findAll(window->contentItem(), objectName)) {
            if (T *found = qobject_cast<T *>(item))
                return found;
        }
        return window->findChild<T *>(objectName);
    }

    // The items under `parent` whose objectName is `name`, depth first.
    static QList<QQuickItem *> findAll(QQuickItem *parent, const QString &name)
    {
        QList<QQuickItem *> found;
        for (QQuickItem *child : parent->childItems()) {
            if (child->objectName() == name)
                found.append(child);
            found.append(findAll(child, name));
        }
        return found;
    }

    void click(QQuickItem *target) const
    {
        QVERIFY(target);
        QTRY_VERIFY(target->isVisible() && target->width() > 0);
        // Rows that just came are placed by their column's next polish; until then they sit
        // on top of each other, and a click would reach whichever is drawn last.
        QVERIFY(QQuickTest::qWaitForPolish(window.get()));
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre(target));
    }

    [[nodiscard]] QPoint centre(QQuickItem *target) const
    {
        return target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    }

    FakeClock clock;
    Preferences preferences;
    AppPreferences viewPreferences{preferences};
    // Where the onboarding and the pages say the status item is.
    StatusItemHome statusItemHome{StatusItemHome::Place::tray};
    ReduceMotionSetting reduceMotion{false};
    Symbols symbols{nullptr};
    std::map<SwitchID, FakeSwitch *> fakes;
    std::unique_ptr<SwitchStore> store;
    std::unique_ptr<GlobalShortcuts> shortcuts;
    // Without a feed, as a build that names no update source; see useUpdateFeed().
    std::unique_ptr<UpdateService> updates =
        std::make_unique<UpdateService>(QString(), preferences, clock, QStringLiteral("1.0"));
    // Deploy watching over the platforms' real clients and an in-memory secret store.
    TestSecretStore secrets;
    KeychainStore keychain{secrets};
    InMemoryLocalNotifications notifications;
    ChangeNotifications changes;
    DeployClientFactory deployClients;
    std::unique_ptr<DeployWatchState> deploys;
    // The usage monitor: its logins are found in `home`, its CLI queries and sign-ins
    // wait for the test.
    QTemporaryDir home;
    std::shared_ptr<FakeUsageClient> claude = std::make_shared<FakeUsageClient>(UsageProvider::claude);
    std::shared_ptr<FakeUsageClient> codex = std::make_shared<FakeUsageClient>(UsageProvider::codex);
    std::shared_ptr<FakeSignInStarter> claudeSignIn = std::make_shared<FakeSignInStarter>(UsageProvider::claude);
    std::shared_ptr<FakeSignInStarter> codexSignIn = std::make_shared<FakeSignInStarter>(UsageProvider::codex);
    std::unique_ptr<UsageMonitor> usage;
    FakeUnlocker unlocker;
    FakePasteboard pasteboard;
    std::unique_ptr<CodesStore> codes;
    QTemporaryDir autostart;
    ActionJournal journal;
    std::unique_ptr<SettingsServices> services;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;

private:
    QByteArray m_previousHome = qgetenv("HOME");

    void buildUsage()
    {
        UsageMonitor::Dependencies dependencies;
        dependencies.clients = {{UsageProvider::claude, claude}, {UsageProvider::codex, codex}};
        dependencies.starters = {{UsageProvider::claude, claudeSignIn}, {UsageProvider::codex, codexSignIn}};
        const QString folder = home.path();
        dependencies.discover = [folder] { return UsageDiscovery::discover(folder); };
        dependencies.openURL = [](QUrl) -> QCoro::Task<bool> { co_return true; };
        usage = std::make_unique<UsageMonitor>(std::move(dependencies), clock, preferences, changes);
        UsageMonitor::provide(usage.get());
    }

    void buildStore(const std::set<SwitchID> &unavailable)
    {
        fakes.clear();
        std::vector<std::unique_ptr<SwitchToggle>> switches;
        for (SwitchID id : SwitchIDs::allCases) {
            auto fake = std::make_unique<FakeSwitch>(id, applicationKindOf(id));
            fake->available = unavailable.count(id) == 0;
            fakes[id] = fake.get();
            switches.push_back(std::move(fake));
        }
        store = std::make_unique<SwitchStore>(std::move(switches), preferences);
    }

    void buildServices()
    {
        SettingsServices::Actions actions;
        ActionJournal *log = &journal;
        actions.quit = [log] { log->entries.append(QStringLiteral("quit")); };
        actions.activate = [log] { log->entries.append(QStringLiteral("activate")); };
        actions.openUrl = [log](const QUrl &url) { log->entries.append(QStringLiteral("open ") + url.toString()); };
        actions.compose = [log](const SupportContact::Draft &draft, const SupportContact::NoMailClient &noMailClient) {
            log->entries.append(QStringLiteral("compose"));
            log->drafts.append(draft);
            if (!log->hasMailClient)
                noMailClient();
        };
        actions.chooseSaveFile = [log](const QString &suggested) {
            log->suggestedName = suggested;
            log->entries.append(QStringLiteral("save dialog"));
            return log->savePath;
        };
        actions.chooseOpenFile = [log] {
            log->entries.append(QStringLiteral("open dialog"));
            return log->openPath;
        };
        actions.autostartFolder = autostart.path();
        actions.systemVersion = QStringLiteral("Debian GNU/Linux 12");
        services =
            std::make_unique<SettingsServices>(*store, codes.get(), *shortcuts, *updates, clock, std::move(actions));
        SettingsBadgeDots::follow(*services, *deploys, *usage);
        SettingsServices::provide(services.get());
    }
};
