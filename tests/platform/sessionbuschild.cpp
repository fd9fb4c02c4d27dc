// Builds a desktop-settings key (as the app's switches do) on the session bus its
// environment names, says "ready" once the shared connection is kept from ending the
// process, and "closed" when the bus goes away; then it ends by itself with status 0.
// A process the bus's end kills never says "closed" or ends with a signal.
#include "platform/SessionBus.h"
#include "platform/linux/GSettingsKey.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

#include <gio/gio.h>

namespace {

void onClosed(GDBusConnection *, gboolean, GError *, gpointer)
{
    std::printf("closed\n");
    std::fflush(stdout);
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const GSettingsKey colorScheme("org.gnome.desktop.interface", "color-scheme");
    GError *error = nullptr;
    GDBusConnection *connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!connection) {
        std::printf("no bus: %s\n", error->message);
        return 2;
    }
    g_signal_connect(connection, "closed", G_CALLBACK(&onClosed), nullptr);

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&poll] {
        if (!SessionBus::isKeptFromEndingTheProcess())
            return;
        poll.stop();
        std::printf("ready\n");
        std::fflush(stdout);
    });
    poll.start(10);
    return QCoreApplication::exec();
}
