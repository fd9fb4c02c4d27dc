#include "AppDelegate.h"

#include "CrashReporter.h"
#include "Preferences.h"
#include "QmlCrashReportPresenter.h"
#include "SettingsWindowController.h"
#include "ShortcutBinder.h"
#include "StatusPanelController.h"
#include "SwitchRegistry.h"
#include "SwitchStore.h"
#include "UpdateService.h"

#include <QTimer>

AppDelegate::AppDelegate(Preferences &preferences, QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_store(std::make_unique<SwitchStore>(SwitchRegistry::makeAll(), preferences))
{
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching()
{
    // Text fields in the panel and windows get the standard editing shortcuts from the
    // controls themselves here; there is no application menu bar to install them in.

    QPointer<AppDelegate> self(this);
    m_panelController = std::make_unique<StatusPanelController>(
        *m_store, m_preferences, StatusPanelController::Sources{}, [self](const QString &tab) {
            if (self)
                self->showSettings(tab);
        });

    UpdateService::shared().checkInBackground();

    // The onboarding window is shown here on a first launch once it exists; until then
    // a first launch goes straight to the status item.

    ShortcutBinder::bindAll(*m_store);

    QTimer::singleShot(crashCheckDelayMs, this, &AppDelegate::runCrashReportCheck);
}

void AppDelegate::applicationShouldHandleReopen()
{
    if (m_panelController)
        m_panelController->showPanelWhenReady(8);
}

void AppDelegate::applicationWillTerminate()
{
    m_preferences.flush();
}

void AppDelegate::showSettings(const QString &tab)
{
    m_preferences.setString(selectedSettingsTabKey, tab);
    if (!m_settingsController && m_panelController)
        m_settingsController = std::make_unique<SettingsWindowController>(*m_store);
    if (m_settingsController)
        m_settingsController->showWindow();
}

void AppDelegate::runCrashReportCheck()
{
    QmlCrashReportPresenter presenter;
    CrashReporter reporter(presenter, m_preferences);
    reporter.checkOnLaunch();
}
