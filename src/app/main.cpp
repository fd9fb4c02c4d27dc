#include "app/AppDelegate.h"
#include "core/CrashReporter.h"
#include "platform/Preferences.h"
#include "app/SingleInstance.h"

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
    AppDelegate delegate(Preferences::standard());
    QObject::connect(&instance, &SingleInstance::reopenRequested, &delegate, &AppDelegate::applicationShouldHandleReopen);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::applicationWillTerminate);
    delegate.applicationDidFinishLaunching();

    return app.exec();
}
