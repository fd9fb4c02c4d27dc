#pragma once

#include "codes/CodesPresentation.h"
#include "app/StatusPanelController.h"

#include <QObject>
#include <QPointer>

#include <memory>

class BootTimeClock;
class CodesLockTriggers;
class CodesStore;
class LAUnlocker;
class LocalhostTrackerState;
class MirrorPreviewState;
class NetworkState;
class PomodoroTimerController;
class Preferences;
class ReduceMotionSetting;
class SystemPasteboard;
class SettingsWindowController;
class SwitchStore;
class Symbols;

// Starts the app as a tray utility and owns what lives for the whole run: the states
// the switches and views share, the switch store, the status item with its panel, and,
// once asked for, the settings window.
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

    [[nodiscard]] SwitchStore &store() { return *m_store; }
    [[nodiscard]] StatusPanelController *panelController() const { return m_panelController.get(); }
    [[nodiscard]] SettingsWindowController *settingsController() const { return m_settingsController.get(); }
    [[nodiscard]] CodesStore *codesStore() const { return m_codesStore.get(); }

private:
    [[nodiscard]] StatusPanelController::Sources panelSources();
    void makeCodesStore();
    void runCrashReportCheck();

    Preferences &m_preferences;
    // Built first and provided to the views' engines as their singletons; the store's
    // switches and the status item keep references to them.
    std::unique_ptr<ReduceMotionSetting> m_reduceMotion;
    std::unique_ptr<Symbols> m_symbols;
    std::unique_ptr<NetworkState> m_network;
    std::unique_ptr<LocalhostTrackerState> m_localhost;
    std::unique_ptr<PomodoroTimerController> m_pomodoro;
    std::unique_ptr<MirrorPreviewState> m_mirror;
    std::unique_ptr<SwitchStore> m_store;
    // The codes and what they need, built with the status item and kept for the run.
    std::unique_ptr<BootTimeClock> m_codesClock;
    std::unique_ptr<LAUnlocker> m_unlocker;
    std::unique_ptr<SystemPasteboard> m_pasteboard;
    std::unique_ptr<CodesStore> m_codesStore;
    std::unique_ptr<CodesLockTriggers> m_codesLockTriggers;
    CodesPresentation m_codesPresentation;
    std::unique_ptr<StatusPanelController> m_panelController;
    std::unique_ptr<SettingsWindowController> m_settingsController;
};
