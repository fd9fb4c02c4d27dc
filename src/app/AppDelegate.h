#pragma once

#include "StatusPanelController.h"

#include <QObject>
#include <QPointer>

#include <memory>

class Preferences;
class SettingsWindowController;
class SwitchStore;

// Starts the app as a tray utility and owns what lives for the whole run: the switch
// store, the status item with its panel, and, once asked for, the settings window.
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

private:
    [[nodiscard]] static StatusPanelController::Sources panelSources();
    void runCrashReportCheck();

    Preferences &m_preferences;
    std::unique_ptr<SwitchStore> m_store;
    std::unique_ptr<StatusPanelController> m_panelController;
    std::unique_ptr<SettingsWindowController> m_settingsController;
};
