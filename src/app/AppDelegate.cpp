#include "app/AppDelegate.h"

#include "app/Logging.h"
#include "platform/BootTimeClock.h"
#include "codes/CodeVaultFactory.h"
#include "codes/CodesLockTriggers.h"
#include "codes/CodesStore.h"
#include "core/CrashReporter.h"
#include "codes/views/LAUnlocker.h"
#include "codes/SystemPasteboard.h"
#include "switches/LocalhostTrackerState.h"
#include "switches/MirrorPreviewState.h"
#include "switches/NetworkState.h"
#include "switches/PomodoroTimerController.h"
#include "platform/Preferences.h"
#include "app/QmlCrashReportPresenter.h"
#include "app/SettingsWindowController.h"
#include "core/ShortcutBinder.h"
#include "app/StatusItem.h"
#include "app/StatusItemBar.h"
#include "app/StatusPanelController.h"
#include "app/SwitchRegistry.h"
#include "core/SwitchStore.h"
#include "core/UpdateService.h"

#include <QCoreApplication>
#include <QFile>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include <time.h>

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

} // namespace

AppDelegate::AppDelegate(Preferences &preferences, QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_store(std::make_unique<SwitchStore>(SwitchRegistry::makeAll(), preferences))
{
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::makeCodesStore()
{
    m_codesClock = std::make_unique<BootTimeClock>();
    m_unlocker = std::make_unique<LAUnlocker>();
    m_pasteboard = std::make_unique<SystemPasteboard>(QGuiApplication::clipboard());
    // A copied code is wiped after 30 s, the "Copied" pill shows for 1.5 s, and the
    // codes lock after 300 s without use; the clock counts time asleep.
    m_codesStore = std::make_unique<CodesStore>(std::shared_ptr<CodeVault>(CodeVaultFactory::makeDefault()),
                                                *m_unlocker, *m_pasteboard, *m_codesClock, CodesStore::Timing{});
    m_codesLockTriggers = std::make_unique<CodesLockTriggers>(*m_codesStore, QDBusConnection::systemBus(),
                                                              QDBusConnection::sessionBus());
}

StatusPanelController::Sources AppDelegate::panelSources()
{
    // What the status item and the panel read from the process-wide states. Deploy
    // watching, usage and the codes join here as they are built; until then their
    // sources answer "nothing".
    StatusPanelController::Sources sources;
    sources.pomodoroRemainingSeconds = [] { return qint64(PomodoroTimerController::shared().remainingSeconds()); };
    sources.mirrorIsPresented = [] { return MirrorPreviewState::shared().isPresented(); };
    sources.hideMirror = [] { MirrorPreviewState::shared().setPresented(false); };
    sources.hideLocalhostList = [] { LocalhostTrackerState::shared().setPresented(false); };
    sources.refreshNetwork = [] { return NetworkState::shared().refresh(); };
    sources.refreshLocalhost = [] { return LocalhostTrackerState::shared().refresh(); };
    QPointer<CodesStore> codes(m_codesStore.get());
    sources.codesIsUnlocking = [codes] { return codes && codes->isUnlocking(); };
    sources.codesNoteActivity = [codes] {
        if (codes)
            codes->noteActivity();
    };
    sources.codesPresentationDepth = [this] { return m_codesPresentation.depth; };
    return sources;
}

void AppDelegate::applicationDidFinishLaunching()
{
    // Text fields in the panel and windows get the standard editing shortcuts from the
    // controls themselves here; there is no application menu bar to install them in.

    makeCodesStore();
    QPointer<AppDelegate> self(this);
    m_panelController = std::make_unique<StatusPanelController>(
        *m_store, m_preferences, panelSources(), [self](const QString &tab) {
            if (self)
                self->showSettings(tab);
        });
    if (const QString readyFile = qEnvironmentVariable(kReadyFileVariable); !readyFile.isEmpty())
        new StartupReadyReporter(*m_panelController, readyFile, this);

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
    // A code the user copied is wiped, unless something else was copied since.
    if (m_codesStore)
        m_codesStore->clearCopiedCodeNow();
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
