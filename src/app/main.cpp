#include "app/AppDelegate.h"
#include "app/SingleInstance.h"
#include "core/CrashReporter.h"
#include "platform/Preferences.h"
#include "platform/SharedSessionBus.h"
#include "platform/TerminationSignals.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // First, so a crash anywhere after this leaves a report for the next launch.
    CrashReporter::installSignalHandlers();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Varnelo"));
    QApplication::setOrganizationDomain(QStringLiteral("quorvanel.com"));
    QApplication::setDesktopFileName(QStringLiteral("varnelo"));
    // A tray utility: closing a window must never end the process.
    QApplication::setQuitOnLastWindowClosed(false);
    // A logout or a stop ends the process through aboutToQuit, so a copied code is
    // wiped.
    TerminationSignals termination;
    // Before the settings backend or the keyring client use GLib's shared session
    // connection, which would otherwise raise SIGTERM whenever the bus goes away.
    SharedSessionBus::keepFromEndingTheProcess();

    SingleInstance instance;
    if (!instance.claim())
        return 0; // The running instance opens its panel instead.

    // Only the test harness keeps preferences in memory; a launch always has the user's file.
    Preferences preferences(Preferences::defaultFilePath());
    AppDelegate delegate(preferences);
    QObject::connect(&instance, &SingleInstance::reopenRequested, &delegate,
                     &AppDelegate::applicationShouldHandleReopen);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::applicationWillTerminate);
    delegate.applicationDidFinishLaunching();

    return app.exec();
}
