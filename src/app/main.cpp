#include "app/AppDelegate.h"
#include "app/AppIcon.h"
#include "app/SceneGraphBackend.h"
#include "app/SingleInstance.h"
#include "core/CrashReporter.h"
#include "platform/ChildRegistry.h"
#include "platform/DisplaySession.h"
#include "platform/HeapArenas.h"
#include "platform/Preferences.h"
#include "platform/SessionBus.h"
#include "platform/TerminationSignals.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    // Before any thread exists, so that every thread gets the one arena: memory freed
    // by what a lock forgets is reused by the next unlock.
    HeapArenas::shareOne();
    // Before any thread exists: the guard that ends what the children started when this
    // process is killed outright.
    ChildRegistry::guardAgainstAbruptEnd();
    // Next, so a crash anywhere after this leaves a report for the next launch.
    CrashReporter::installSignalHandlers();
    // exit() from anywhere (Qt's X11 connection, when the X server goes) skips the quit
    // steps; the children still end with the process.
    ChildRegistry::endAllAtExit();
    // Before anything reaches for the session bus: one that stays silent is not waited for
    // here, only off the GUI thread, and used once it answers. A bus answers in a few
    // milliseconds, one busy at login in seconds.
    SessionBus::keepOnlyIfItAnswers(std::chrono::milliseconds(500));

    // Xwayland over native Wayland, where there is a choice.
    DisplaySession::applyPreferredPlatform();
    CrashReporter::setStartingPlatform(true);
    QApplication app(argc, argv);
    CrashReporter::setStartingPlatform(false);
    HeapArenas::endIdleWorkersAfter(HeapArenas::idleWorkerLifetime);
    QApplication::setApplicationName(QStringLiteral("Varnelo"));
    QApplication::setOrganizationDomain(QStringLiteral("quorvanel.com"));
    // Every window carries the app's icon, and names its desktop file.
    AppIcon::apply();
    // A tray utility: closing a window must never end the process.
    QApplication::setQuitOnLastWindowClosed(false);
    SceneGraphBackend::applyForThisMachine();
    // A logout or a stop ends the process through aboutToQuit, so a copied code is
    // wiped.
    TerminationSignals termination;
    // Before the settings backend or the keyring client use GLib's shared session
    // connection, which would otherwise raise SIGTERM whenever the bus goes away.
    SessionBus::keepFromEndingTheProcess();

    SingleInstance instance;
    switch (instance.claim()) {
    case SingleInstance::Claim::Running:
        break;
    case SingleInstance::Claim::HandedOver:
        return 0; // The running instance opens its panel instead.
    case SingleInstance::Claim::NotHandedOver:
        std::fputs("Varnelo is already running but did not answer, so its panel could not be opened.\n", stderr);
        return 1;
    }

    // On a worker thread, so a session bus that answers late or never holds up nothing;
    // only once this process is the running instance: a launch that hands over ends at
    // once, and a worker still reaching the bus would then post its answer to an
    // application that is already gone.
    SessionBus::startConnecting();

    // Only the test harness keeps preferences in memory; a launch always has the user's file.
    Preferences preferences(Preferences::defaultFilePath());
    AppDelegate delegate(preferences);
    QObject::connect(&instance, &SingleInstance::reopenRequested, &delegate,
                     &AppDelegate::applicationShouldHandleReopen);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::applicationWillTerminate);
    delegate.applicationDidFinishLaunching();

    return app.exec();
}
