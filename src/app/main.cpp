#include "AppDelegate.h"
#include "CrashReporter.h"
#include "GlobalShortcuts.h"
#include "Preferences.h"
#include "SingleInstance.h"
#include "X11GlobalShortcuts.h"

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

    SingleInstance instance;
    if (!instance.claim())
        return 0; // The running instance opens its panel instead.

    Preferences::setStandard(std::make_unique<Preferences>(Preferences::defaultFilePath()));
    // Global shortcuts need key grabs, which only X11 offers; elsewhere they stay stored but never fire.
    if (auto shortcuts = X11GlobalShortcuts::create(Preferences::standard()))
        GlobalShortcuts::setStandard(std::move(shortcuts));

    AppDelegate delegate(Preferences::standard());
    QObject::connect(&instance, &SingleInstance::reopenRequested, &delegate, &AppDelegate::applicationShouldHandleReopen);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::applicationWillTerminate);
    delegate.applicationDidFinishLaunching();

    return app.exec();
}
