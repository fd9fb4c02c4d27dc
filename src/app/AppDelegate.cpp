#include "app/AppDelegate.h"

#include "app/EditMenu.h"
#include "app/Logging.h"
#include "app/QmlCrashReportPresenter.h"
#include "app/SettingsWindowController.h"
#include "app/StatusItem.h"
#include "app/StatusItemBar.h"
#include "app/StatusPanelController.h"
#include "app/SwitchRegistry.h"
#include "app/UpdateResultAlert.h"
#include "codes/adding/AddAccountFlow.h"
#include "codes/icons/FaviconStore.h"
#include "codes/store/CodesLockTriggers.h"
#include "codes/store/CodesStore.h"
#include "codes/store/SystemPasteboard.h"
#include "codes/vault/CodeVaultFactory.h"
#include "codes/views/CameraScanWindowController.h"
#include "codes/views/CodesViewContext.h"
#include "codes/views/LAUnlocker.h"
#include "codes/views/OwnerPasswordDialog.h"
#include "codes/views/SiteIconSource.h"
#include "core/AppChanges.h"
#include "core/AppPreferences.h"
#include "core/AppVersion.h"
#include "core/ChangeNotifications.h"
#include "core/CrashReporter.h"
#include "core/KeychainStore.h"
#include "core/LoginItemController.h"
#include "core/ShortcutBinder.h"
#include "core/StatusItemHome.h"
#include "core/SupportContact.h"
#include "core/SwitchStore.h"
#include "core/UpdateService.h"
#include "deploys/DeployClientFactory.h"
#include "deploys/DeployPill.h"
#include "deploys/DeployWatchState.h"
#include "deploys/platforms/PlatformClients.h"
#include "look/DarkScheme.h"
#include "look/ReduceMotionSetting.h"
#include "look/Symbols.h"
#include "platform/BootTimeClock.h"
#include "platform/CameraAccess.h"
#include "platform/Clock.h"
#include "platform/DesktopAnimations.h"
#include "platform/DesktopLinks.h"
#include "platform/DesktopSettingsPanels.h"
#include "platform/DesktopWindows.h"
#include "platform/DisplaySleepMonitor.h"
#include "platform/FileDialogs.h"
#include "platform/GlobalShortcuts.h"
#include "platform/ImageFilePicker.h"
#include "platform/LocalNotifications.h"
#include "platform/NetworkPlatform.h"
#include "platform/Preferences.h"
#include "platform/ProcessRunner.h"
#include "platform/SecretStore.h"
#include "platform/SessionBus.h"
#include "platform/SystemBus.h"
#include "platform/WindowCapture.h"
#include "settings/OnboardingWindowController.h"
#include "settings/SettingsBadgeDots.h"
#include "settings/SettingsServices.h"
#include "settings/SettingsTab.h"
#include "switches/LocalhostTrackerState.h"
#include "switches/MirrorPreviewState.h"
#include "switches/NetworkState.h"
#include "switches/PomodoroTimerController.h"
#include "usage/UsageMonitor.h"
#include "usage/UsageTabState.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickView>
#include <QSysInfo>
#include <QTimer>
#include <QWindow>

#include <QtQml/qqmlextensionplugin.h>

#include <time.h>

// The Codes modules are linked statically: the camera window's engine and the panel's
// find the add-account flow, the site icons and the Codes views through these.
Q_IMPORT_QML_PLUGIN(Varnelo_CodesPlugin)
Q_IMPORT_QML_PLUGIN(Varnelo_Codes_AddingPlugin)
Q_IMPORT_QML_PLUGIN(Varnelo_Codes_FaviconsPlugin)

namespace {

// The eight platforms' clients, each on its public API address.
std::unique_ptr<DeployClientFactory> makeDeployClients()
{
    auto factory = std::make_unique<DeployClientFactory>();
    PlatformClients::registerAll(*factory);
    return factory;
}

} // namespace

namespace {

// Names the file that gets one "ready <ms>" line, on CLOCK_MONOTONIC, once the status
// item is on screen; start-up benchmarks read it. Unset in normal use.
constexpr const char *kReadyFileVariable = "VARNELO_READY_FILE";

// Waits until the status item is on screen and then reports start-up as done, once.
// The item may appear only after the tray has been looked for a few times, so every
// event is watched until then. A tray icon counts as shown once it exists; the strip
// window once its first exposure has been painted, which is why the line is written
// from the event loop's next turn rather than from inside the expose event.
class StartupReadyReporter : public QObject
{
public:
    StartupReadyReporter(const StatusPanelController &controller, QString readyFile, QObject *parent)
        : QObject(parent)
        , m_controller(controller)
        , m_readyFile(std::move(readyFile))
    {
        if (isTrayShown())
            reportSoon();
        else
            QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (isTrayShown() || (event->type() == QEvent::Expose && isExposedStrip(watched)))
            reportSoon();
        return false;
    }

private:
    [[nodiscard]] bool isTrayShown() const
    {
        const StatusItem *item = m_controller.statusItem();
        return item && item->presentation() == StatusItem::Presentation::tray;
    }

    [[nodiscard]] bool isExposedStrip(QObject *watched) const
    {
        const StatusItem *item = m_controller.statusItem();
        const QWindow *strip = item && item->barWindow() ? item->barWindow()->windowHandle() : nullptr;
        return strip && watched == strip && strip->isExposed();
    }

    void reportSoon()
    {
        QCoreApplication::instance()->removeEventFilter(this);
        if (m_reported)
            return;
        m_reported = true;
        QTimer::singleShot(0, this, [this] {
            report();
            deleteLater();
        });
    }

    void report() const
    {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        const double milliseconds = double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1.0e6;
        const QByteArray line = "ready " + QByteArray::number(milliseconds, 'f', 3) + '\n';
        qCDebug(lcStartup, "Status item shown; ready at %.3f ms (monotonic).", milliseconds);
        QFile file(m_readyFile);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(line) != line.size())
            qCWarning(lcStartup, "Couldn't write the ready line: %s", qPrintable(file.errorString()));
    }

    const StatusPanelController &m_controller;
    const QString m_readyFile;
    bool m_reported = false;
};

// Tests state the setting themselves instead of inheriting the desktop's.
bool desktopReducesMotion(Facilities facilities)
{
    return facilities == Facilities::machine && desktopAnimationsEnabled() == std::optional<bool>(false);
}

// The desktop's key grabs where there are any, else the shortcuts stored and shown
// without them; under the test harness handlers are kept in memory and nothing fires them.
std::unique_ptr<GlobalShortcuts> makeShortcuts(Facilities facilities, Preferences &preferences)
{
    if (facilities == Facilities::machine)
        return makeDesktopGlobalShortcuts(preferences);
    return std::make_unique<InMemoryGlobalShortcuts>();
}

const QString kBackupFilter = QStringLiteral("Varnelo backups (*.varnelocodes)");

} // namespace

AppDelegate::AppDelegate(Preferences &preferences, QObject *parent)
    : QObject(parent)
    , m_facilities(facilitiesForThisProcess())
    , m_preferences(preferences)
    , m_secretStore(makeSecretStore(m_facilities))
    , m_keychain(std::make_unique<KeychainStore>(*m_secretStore))
    , m_shortcuts(makeShortcuts(m_facilities, preferences))
    , m_changes(std::make_unique<ChangeNotifications>())
    , m_notifications(makeLocalNotifications(m_facilities))
    , m_camera(makeCameraAccess(m_facilities))
    , m_updates(std::make_unique<UpdateService>(UpdateService::configuredFeedAddress(), preferences, m_clock,
                                                AppVersion::shortVersion()))
    , m_deployClients(makeDeployClients())
    , m_deployWatching(std::make_unique<DeployWatchState>(preferences, *m_keychain, *m_notifications, *m_changes,
                                                          m_clock, *m_deployClients,
                                                          [](const QUrl &url) { DesktopLinks::open(url); }))
    , m_viewPreferences(std::make_unique<AppPreferences>(preferences))
    , m_viewChanges(std::make_unique<AppChanges>(*m_changes))
    , m_statusItemHome(std::make_unique<StatusItemHome>(StatusItemHome::Place::tray))
    , m_reduceMotion(std::make_unique<ReduceMotionSetting>(
          [facilities = m_facilities] { return desktopReducesMotion(facilities); }))
    , m_symbols(std::make_unique<Symbols>(nullptr))
    , m_network(std::make_unique<NetworkState>(makeNetworkPlatform(), m_clock, preferences))
    , m_localhost(std::make_unique<LocalhostTrackerState>(LocalhostTrackerState::isAvailable()))
    , m_pomodoro(std::make_unique<PomodoroTimerController>(preferences, *m_notifications, m_clock, *m_changes))
    , m_mirror(std::make_unique<MirrorPreviewState>(*m_camera))
    , m_store(std::make_unique<SwitchStore>(SwitchRegistry::makeAll(preferences, m_clock, *m_deployWatching,
                                                                    {*m_mirror, *m_pomodoro, *m_localhost, *m_changes}),
                                            preferences))
    , m_usage(UsageMonitor::makeDefault(m_usageClock, preferences, *m_changes))
    , m_usageTab(std::make_unique<UsageTabState>(*m_usage, m_clock, &DesktopLinks::open, QDir::homePath()))
{
    // Started by main() already; here for hosts that build the delegate themselves.
    SessionBus::startConnecting();
    // Before any engine loads a view: the panel and settings windows are built later.
    AppPreferences::provide(m_viewPreferences.get());
    AppChanges::provide(m_viewChanges.get());
    StatusItemHome::provide(m_statusItemHome.get());
    // Before any window opens, so the file dialogs (backups, "From image") are dark too.
    DarkScheme::applyToApplication();
    ReduceMotionSetting::provide(m_reduceMotion.get());
    Symbols::provide(m_symbols.get());
    NetworkState::provide(m_network.get());
    LocalhostTrackerState::provide(m_localhost.get());
    PomodoroTimerController::provide(m_pomodoro.get());
    MirrorPreviewState::provide(m_mirror.get());

    m_updateAlert = std::make_unique<UpdateResultAlert>();
    connect(m_updates.get(), &UpdateService::resultToPresent, m_updateAlert.get(), &UpdateResultAlert::present);
    DeployWatchState::provide(m_deployWatching.get());
    UsageMonitor::provide(m_usage.get());
    UsageTabState::provide(m_usageTab.get());
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::makeCodesStore()
{
    // Over the panel while it is open (its Codes tab asks), else over the window in use.
    // On the panel it keeps to the part below the tab row, whose tabs take it back.
    m_ownerPrompt = std::make_shared<OwnerPasswordDialog>(
        [this]() -> QWindow * {
            if (m_panelController && m_panelController->presence().isVisible())
                return m_panelController->panel();
            return QGuiApplication::focusWindow();
        },
        [this](const QWindow &over) {
            return m_panelController && &over == m_panelController->panel() ? m_panelController->roomBelowTabs()
                                                                            : QRect();
        });
    m_unlocker = std::make_unique<LAUnlocker>(LAUnlocker::defaultContextFactory(m_ownerPrompt));
    m_pasteboard = std::make_unique<SystemPasteboard>(QGuiApplication::clipboard());
    // A copied code is wiped after 30 s, the "Copied" pill shows for 1.5 s, and the
    // codes lock after 300 s without use; the clock counts time asleep.
    m_codesStore = std::make_unique<CodesStore>(std::shared_ptr<CodeVault>(CodeVaultFactory::makeDefault(m_facilities)),
                                                *m_unlocker, *m_pasteboard, m_codesClock, CodesStore::Timing{});
    // Before the panel loads the Codes tab's views.
    m_codesViewContext = std::make_unique<CodesViewContext>(*m_codesStore, m_clock, m_preferences);
    CodesViewContext::provide(m_codesViewContext.get());
    m_displaySleep = DisplaySleepMonitor::create();
    watchLockTriggersOnceBusReached();
    m_favicons = FaviconStore::makeDefault(m_preferences, m_clock, m_facilities);
    m_windowCapture = makeWindowCapture(m_facilities);
    m_imagePicker = makeImageFilePicker(m_facilities);
    FaviconStore::provide(m_favicons.get());
    SiteIconSource::provide(m_favicons.get(), m_codesStore.get(), &m_preferences);
}

// Subscribing waits for the buses' answers, and every D-Bus connection waits while the
// session bus is still being reached; the triggers start once it has been. logind's
// sources are on the system bus, reached on its own: they join whenever it answers. A
// session bus that did not answer at launch is not waited for: its sources join when it does.
QCoro::Task<> AppDelegate::watchLockTriggersOnceBusReached()
{
    QPointer<AppDelegate> self(this);
    SystemBus::startConnecting();
    const bool sessionBusLate = SessionBus::isAwaited();
    if (!sessionBusLate) {
        QCoro::Task<bool> reaching = SessionBus::settled();
        co_await reaching;
        if (!self || !m_codesStore)
            co_return;
    }
    m_codesLockTriggers = std::make_unique<CodesLockTriggers>(*m_codesStore, *m_displaySleep, SystemBus::connection(),
                                                              SessionBus::connection());
    if (sessionBusLate)
        joinLockTriggersToLateSessionBus();
    if (m_codesLockTriggers->hearsLogind())
        co_return;
    QCoro::Task<bool> reachingSystem = SystemBus::settled();
    const bool systemConnected = co_await reachingSystem;
    if (!self || !m_codesLockTriggers || !systemConnected)
        co_return;
    m_codesLockTriggers->joinSystemBus(SystemBus::connection());
}

QCoro::Task<> AppDelegate::joinLockTriggersToLateSessionBus()
{
    QPointer<AppDelegate> self(this);
    QCoro::Task<bool> reaching = SessionBus::settled();
    const bool connected = co_await reaching;
    if (!self || !m_codesLockTriggers || !connected)
        co_return;
    m_codesLockTriggers->joinSessionBus(SessionBus::connection());
}

void AppDelegate::makeSettingsServices()
{
    QPointer<AppDelegate> self(this);
    SettingsServices::Actions actions;
    // Through the event loop, so the quit steps run.
    actions.quit = [] { QCoreApplication::quit(); };
    actions.activate = [self] {
        if (self && self->m_settingsController) {
            self->m_settingsController->window()->raise();
            self->m_settingsController->window()->requestActivate();
        }
    };
    actions.openUrl = [](const QUrl &url) { DesktopLinks::open(url); };
    actions.compose = [](const SupportContact::Draft &draft, SupportContact::NoMailClient noMailClient) {
        SupportContact::compose(draft, std::nullopt, std::move(noMailClient));
    };
    actions.chooseSaveFile = [](const QString &suggestedName) -> std::optional<QString> {
        QFileDialog dialog(nullptr, QStringLiteral("Export Backup"), QDir::home().filePath(suggestedName),
                           kBackupFilter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        return FileDialogs::chosenFile(dialog);
    };
    actions.chooseOpenFile = []() -> std::optional<QString> {
        QFileDialog dialog(nullptr, QStringLiteral("Import Backup"), QDir::homePath(), kBackupFilter);
        dialog.setFileMode(QFileDialog::ExistingFile);
        return FileDialogs::chosenFile(dialog);
    };
    actions.autostartFolder = LoginItemController::defaultAutostartFolder();
    actions.systemVersion = QSysInfo::prettyProductName();
    m_settingsServices = std::make_unique<SettingsServices>(*m_store, m_codesStore.get(), *m_shortcuts, *m_updates,
                                                            m_clock, std::move(actions));
    SettingsBadgeDots::follow(*m_settingsServices, *m_deployWatching, *m_usage);
    SettingsServices::provide(m_settingsServices.get());
}

void AppDelegate::makeAddAccountFlow()
{
    m_addAccountFlow = std::make_unique<AddAccountFlow>(*m_codesStore, m_codesPresentation, m_panelController.get(),
                                                        m_preferences, *m_windowCapture, *m_imagePicker, m_codesClock);
    m_addAccountFlow->setCameraPresence([camera = m_camera.get()] { return camera->hasCamera(); });
    // Before any engine loads a view: the panel is built on its first showing.
    AddAccountFlow::provide(m_addAccountFlow.get());
}

StatusPanelController::Sources AppDelegate::panelSources()
{
    // What the status item and the panel read from the process-wide states. Deploy
    // watching joins here once it is built; until then its source answers "nothing".
    // The usage badge is redrawn on the usage change notification.
    StatusPanelController::Sources sources;
    PomodoroTimerController *pomodoro = m_pomodoro.get();
    MirrorPreviewState *mirror = m_mirror.get();
    LocalhostTrackerState *localhost = m_localhost.get();
    NetworkState *network = m_network.get();
    sources.pomodoroRemainingSeconds = [pomodoro] { return qint64(pomodoro->remainingSeconds()); };
    sources.mirrorIsPresented = [mirror] { return mirror->isPresented(); };
    sources.hideMirror = [mirror] { mirror->setPresented(false); };
    sources.hideLocalhostList = [localhost] { localhost->setPresented(false); };
    sources.refreshNetwork = [network](CancellationToken cancellation) { return network->refresh(cancellation); };
    sources.refreshLocalhost = [localhost](CancellationToken cancellation) { return localhost->refresh(cancellation); };
    QPointer<CodesStore> codes(m_codesStore.get());
    sources.codesIsUnlocking = [codes] { return codes && codes->isUnlocking(); };
    sources.codesNoteActivity = [codes] {
        if (codes)
            codes->noteActivity();
    };
    sources.codesPresentationDepth = [this] { return m_codesPresentation.depth; };
    sources.codesTabLeft = [prompt = std::weak_ptr<OwnerPasswordDialog>(m_ownerPrompt)] {
        if (const std::shared_ptr<OwnerPasswordDialog> shown = prompt.lock())
            shown->cancel();
    };
    sources.checkForUpdates = [this] { m_updates->checkForUpdates(); };
    DeployWatchState *deploys = m_deployWatching.get();
    sources.deploys = deploys;
    sources.deployPills = [deploys] {
        DeployPills pills;
        if (!deploys->isEnabled())
            return pills;
        const QList<DeployPill> list = DeployPill::pills(deploys->deployments(), deploys->flashes());
        pills.count = list.size();
        if (!list.isEmpty()) {
            pills.accessibilityLabel = DeployPill::accessibilityLabel(list);
            pills.image = DeployPillRenderer::image(list);
        }
        return pills;
    };
    UsageMonitor *usage = m_usage.get();
    sources.usageBadge = [usage] { return usage->menuBarBadge(); };
    sources.prepareEngine = [this](QQmlEngine &engine) {
        if (m_favicons)
            engine.addImageProvider(SiteIconSource::providerName, new FaviconImageProvider(*m_favicons));
    };
    // The desktops here have no camera privacy page to open, so the camera window
    // explains a refused camera without a button.
    sources.makeCameraWindow = [this] {
        return m_addAccountFlow
                   ? std::make_unique<CameraScanWindowController>(*m_addAccountFlow, *m_camera, m_codesClock)
                   : std::unique_ptr<CameraScanWindowController>();
    };
    return sources;
}

void AppDelegate::applicationDidFinishLaunching()
{
    // Through the event loop, so the quit steps run.
    m_editMenu = std::make_unique<EditMenu>([] { QCoreApplication::quit(); });
    m_editMenu->install();

    makeCodesStore();
    makeSettingsServices();
    QPointer<AppDelegate> self(this);
    m_panelController = std::make_unique<StatusPanelController>(*m_store, m_preferences, *m_changes, panelSources(),
                                                                [self](const QString &tab) {
                                                                    if (self)
                                                                        self->showSettings(tab);
                                                                });
    // The views name the status item where it is: the tray while it holds the item, or
    // the strip at the top right, or, where the compositor or window manager places
    // windows itself, the strip wherever it is. Until a tray is known to hold the item
    // they name where it goes when none does.
    const auto placeStatusItem = [self] {
        if (!self)
            return;
        const StatusItem *item = self->m_panelController->statusItem();
        using Place = StatusItemHome::Place;
        const StatusItemBar *bar = item ? item->barWindow() : nullptr;
        self->m_statusItemHome->setPlace(item && !bar && item->isHeld() ? Place::tray
                                         : DesktopWindows::placesOwnWindows() && (!bar || bar->sitsWhereAsked())
                                             ? Place::stripAtTopRight
                                             : Place::stripWindow);
    };
    // One item at a time is followed: the connections to the last one are dropped first.
    const auto followStatusItem = [self, placeStatusItem, strip = std::make_shared<QMetaObject::Connection>(),
                                   held = std::make_shared<QMetaObject::Connection>()] {
        QObject::disconnect(*strip);
        QObject::disconnect(*held);
        const StatusItem *item = self ? self->m_panelController->statusItem() : nullptr;
        if (item)
            *held = connect(item, &StatusItem::heldChanged, self, placeStatusItem);
        if (StatusItemBar *bar = item ? item->barWindow() : nullptr)
            *strip = connect(bar, &StatusItemBar::sitsWhereAskedChanged, self, placeStatusItem);
        placeStatusItem();
    };
    connect(m_panelController.get(), &StatusPanelController::statusItemChanged, this, followStatusItem);
    followStatusItem();
    m_panelController->followIconChanges(m_pomodoro.get(), &PomodoroTimerController::remainingSecondsChanged);
    m_panelController->followIconChanges(m_deployWatching.get(), &DeployWatchState::flashesChanged);
    makeAddAccountFlow();
    if (const QString readyFile = qEnvironmentVariable(kReadyFileVariable); !readyFile.isEmpty())
        new StartupReadyReporter(*m_panelController, readyFile, this);

    m_updates->checkInBackground();

    if (!m_preferences.boolValue(onboardingCompletedKey).value_or(false))
        showOnboarding();
    if (m_deployWatching->isEnabled())
        m_deployWatching->startPolling();

    ShortcutBinder::bindAll(*m_store, *m_shortcuts);
    m_usage->start();

    QTimer::singleShot(crashCheckDelayMs, this, &AppDelegate::runCrashReportCheck);
}

void AppDelegate::applicationShouldHandleReopen()
{
    if (m_panelController)
        m_panelController->showPanelWhenReady(8);
}

void AppDelegate::applicationWillTerminate()
{
    // A code the user copied is wiped, unless something else was copied since.
    if (m_codesStore)
        m_codesStore->clearCopiedCodeNow();
    m_preferences.flush();
    // Each child leads a process group of its own, so nothing ends it with this
    // process: a hung tool would run on under init.
    ProcessRunner::endAllChildren();
}

void AppDelegate::showSettings(const QString &tab)
{
    m_preferences.setString(selectedSettingsTabKey, tab);
    if (!m_settingsController && m_panelController)
        m_settingsController = std::make_unique<SettingsWindowController>();
    if (m_settingsController)
        m_settingsController->showWindow();
}

void AppDelegate::showOnboarding()
{
    QPointer<AppDelegate> self(this);
    OnboardingWindowController::Callbacks callbacks;
    callbacks.openPanel = [self] {
        if (self && self->m_panelController)
            self->m_panelController->showPanelWhenReady(8);
    };
    callbacks.showSettings = [self](SettingsTab tab) {
        if (self)
            self->showSettings(SettingsTabs::rawValue(tab));
    };
    // The desktop's own settings pages; where it has none, no button offers them.
    callbacks.openCameraSettings = DesktopSettingsPanels::opener(DesktopSettingsPanels::Panel::camera);
    callbacks.openDoNotDisturbSetup = DesktopSettingsPanels::opener(DesktopSettingsPanels::Panel::notifications);
    m_onboardingController =
        std::make_unique<OnboardingWindowController>(*m_store, *m_camera, m_preferences, std::move(callbacks));
    m_onboardingController->showWindow();
}

void AppDelegate::runCrashReportCheck()
{
    QmlCrashReportPresenter presenter;
    CrashReporter reporter(presenter, m_preferences, m_clock);
    reporter.checkOnLaunch();
}
