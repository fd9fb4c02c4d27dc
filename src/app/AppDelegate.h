#pragma once

#include "app/StatusPanelController.h"
#include "codes/store/CodesPresentation.h"
#include "platform/BootTimeClock.h"
#include "platform/Facilities.h"
#include "platform/SystemClock.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <memory>

class AddAccountFlow;
class AppChanges;
class AppPreferences;
class ChangeNotifications;
class CameraAccess;
class CodesLockTriggers;
class DisplaySleepMonitor;
class EditMenu;
class FaviconStore;
class ImageFilePicker;
class WindowCapture;
class CodesStore;
class CodesViewContext;
class GlobalShortcuts;
class KeychainStore;
class LAUnlocker;
class OwnerPasswordDialog;
class LocalhostTrackerState;
class MirrorPreviewState;
class NetworkState;
class PomodoroTimerController;
class Preferences;
class LocalNotifications;
class ReduceMotionSetting;
class SecretStore;
class SystemPasteboard;
class OnboardingWindowController;
class SettingsServices;
class SettingsWindowController;
class StatusItemHome;
class SwitchStore;
class Symbols;
class UpdateService;
class UpdateResultAlert;
class DeployClientFactory;
class DeployWatchState;
class UsageMonitor;
class UsageTabState;

// Starts the app as a tray utility and owns what lives for the whole run: the clock,
// the secret store with the app's keychain, the global shortcuts, the notifications,
// the update service, the states the switches and views share, the switch store, the
// status item with its panel, and, once asked for, the settings window. They are built
// in that order and handed to whoever needs them; members go in reverse order at quit.
class AppDelegate : public QObject
{
    Q_OBJECT

public:
    static inline const QString onboardingCompletedKey = QStringLiteral("onboarding.completed.v1");
    static inline const QString selectedSettingsTabKey = QStringLiteral("settings.selectedTab");
    // The crash-report check waits until the app has settled.
    static constexpr int crashCheckDelayMs = 3000;

    explicit AppDelegate(Preferences &preferences, QObject *parent = nullptr);
    ~AppDelegate() override;

    // The start-up sequence, once the event loop is about to run.
    void applicationDidFinishLaunching();
    // Another launch of the app: open the panel instead.
    void applicationShouldHandleReopen();
    // Wipes a copied code and writes the preferences out.
    void applicationWillTerminate();

    // Opens the settings window on the tab with this stored value.
    void showSettings(const QString &tab);
    // The welcome window of a first launch; replaces any earlier one.
    void showOnboarding();

    [[nodiscard]] Facilities facilities() const { return m_facilities; }
    [[nodiscard]] KeychainStore &keychain() { return *m_keychain; }
    [[nodiscard]] GlobalShortcuts &shortcuts() { return *m_shortcuts; }
    [[nodiscard]] UpdateService &updates() { return *m_updates; }
    [[nodiscard]] SwitchStore &store() { return *m_store; }
    [[nodiscard]] StatusPanelController *panelController() const { return m_panelController.get(); }
    // Installed at launch.
    [[nodiscard]] EditMenu *editMenu() const { return m_editMenu.get(); }
    [[nodiscard]] SettingsWindowController *settingsController() const { return m_settingsController.get(); }
    [[nodiscard]] UpdateResultAlert &updateAlert() { return *m_updateAlert; }
    [[nodiscard]] CodesStore *codesStore() const { return m_codesStore.get(); }
    [[nodiscard]] OnboardingWindowController *onboardingController() const { return m_onboardingController.get(); }
    [[nodiscard]] UsageMonitor *usageMonitor() const { return m_usage.get(); }
    [[nodiscard]] AddAccountFlow *addAccountFlow() const { return m_addAccountFlow.get(); }
    [[nodiscard]] CodesLockTriggers *codesLockTriggers() const { return m_codesLockTriggers.get(); }

private:
    [[nodiscard]] StatusPanelController::Sources panelSources();
    void makeCodesStore();
    QCoro::Task<> watchLockTriggersOnceBusReached();
    QCoro::Task<> joinLockTriggersToLateSessionBus();
    void makeSettingsServices();
    void makeAddAccountFlow();
    void runCrashReportCheck();

    // Read once: every in-memory stand-in the app uses under the test harness follows from it.
    const Facilities m_facilities;
    Preferences &m_preferences;
    SystemClock m_clock;
    // The codes' auto-lock counts time spent asleep.
    BootTimeClock m_codesClock;
    // So do the usage poll and every limit of the usage tools' children.
    BootTimeClock m_usageClock;
    std::unique_ptr<SecretStore> m_secretStore;
    std::unique_ptr<KeychainStore> m_keychain;
    std::unique_ptr<GlobalShortcuts> m_shortcuts;
    std::unique_ptr<ChangeNotifications> m_changes;
    std::unique_ptr<LocalNotifications> m_notifications;
    std::unique_ptr<CameraAccess> m_camera;
    std::unique_ptr<UpdateService> m_updates;
    // Deploy watching lives as long as the app; the Deploys switch is its face. The
    // platform clients register with the factory.
    std::unique_ptr<DeployClientFactory> m_deployClients;
    std::unique_ptr<DeployWatchState> m_deployWatching;
    // Provided to the views' engines as their singletons; the store's switches and the
    // status item keep references to them.
    std::unique_ptr<AppPreferences> m_viewPreferences;
    std::unique_ptr<AppChanges> m_viewChanges;
    std::unique_ptr<StatusItemHome> m_statusItemHome;
    std::unique_ptr<ReduceMotionSetting> m_reduceMotion;
    std::unique_ptr<Symbols> m_symbols;
    std::unique_ptr<NetworkState> m_network;
    std::unique_ptr<LocalhostTrackerState> m_localhost;
    std::unique_ptr<PomodoroTimerController> m_pomodoro;
    std::unique_ptr<MirrorPreviewState> m_mirror;
    std::unique_ptr<SwitchStore> m_store;
    std::unique_ptr<UsageMonitor> m_usage;
    std::unique_ptr<UsageTabState> m_usageTab;
    // The codes and what they need, built with the status item and kept for the run.
    // The owner's password prompt every unlock asks through, over the panel while it is open.
    std::shared_ptr<OwnerPasswordDialog> m_ownerPrompt;
    std::unique_ptr<LAUnlocker> m_unlocker;
    std::unique_ptr<SystemPasteboard> m_pasteboard;
    std::unique_ptr<CodesStore> m_codesStore;
    // The store as the Codes tab's views see it, provided to their engines.
    std::unique_ptr<CodesViewContext> m_codesViewContext;
    // Declared before the triggers that watch it, so it outlives them.
    std::unique_ptr<DisplaySleepMonitor> m_displaySleep;
    std::unique_ptr<CodesLockTriggers> m_codesLockTriggers;
    CodesPresentation m_codesPresentation;
    // The site icons, what the add-account flow reads QR codes from, and the flow. The
    // flow holds the panel controller (its presenter) weakly and is built after it, but
    // outlives it: the controller's camera window refers to the flow.
    std::unique_ptr<FaviconStore> m_favicons;
    std::unique_ptr<WindowCapture> m_windowCapture;
    std::unique_ptr<ImageFilePicker> m_imagePicker;
    std::unique_ptr<AddAccountFlow> m_addAccountFlow;
    // The "Varnelo" and "Edit" menus' keys and the text fields' Edit menu.
    std::unique_ptr<EditMenu> m_editMenu;
    std::unique_ptr<StatusPanelController> m_panelController;
    // What the settings and onboarding pages reach; provided to their engines.
    std::unique_ptr<SettingsServices> m_settingsServices;
    std::unique_ptr<SettingsWindowController> m_settingsController;
    std::unique_ptr<OnboardingWindowController> m_onboardingController;
    std::unique_ptr<UpdateResultAlert> m_updateAlert;
};
