// Starts as the app does on the session bus its environment names: asks it for 500 ms
// before the application object exists, then starts reaching it, follows the trays on it,
// posts a notification at once and puts a tray item on the bus where a host is. It says,
// one line each as it happens:
//   "answered at launch" or "waited for"   the launch's verdict
//   "trays known"                          the trays are known, the bus's or not
//   "bus settled <0|1>"                    the attempt has ended: whether it connected
//   "glib <0|1>"                           whether GLib's shared connection reaches it then
//   "kept"                                 GLib's connection no longer ends the process
//   "item listed"                          the tray item is listed by the tray's watcher
//   "dark at launch <0|1>"                 whether GNOME's appearance reads dark at launch
//   "animations at launch <0|1>"           whether the desktop's animations read on then
//   "early night light <0|1>"              whether Night Light, switched on at launch, was kept
//   "late dark off <0|1>"                  whether a light appearance, set once the bus has
//                                          answered, was kept
#include "platform/DesktopAnimations.h"
#include "platform/SessionBus.h"
#include "platform/StatusNotifierItem.h"
#include "platform/UserError.h"
#include "platform/linux/DesktopTrayHosts.h"
#include "platform/linux/FreedesktopNotifications.h"
#include "platform/linux/GSettingsDarkModeSetting.h"
#include "platform/linux/GSettingsNightShiftControl.h"

#include <QCoroTask>
#include <QGuiApplication>
#include <QImage>
#include <QTimer>

#include <cstdio>
#include <memory>

#include <gio/gio.h>

namespace {

void say(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

QCoro::Task<> readAtLaunch(GSettingsDarkModeSetting &darkMode)
{
    auto reading = darkMode.isOn();
    const bool dark = co_await reading;
    say(dark ? "dark at launch 1" : "dark at launch 0");
    say(desktopAnimationsEnabled() == std::optional<bool>(true) ? "animations at launch 1" : "animations at launch 0");
}

QCoro::Task<> switchOnAtLaunch(GSettingsNightShiftControl &nightLight)
{
    auto switching = nightLight.setEnabled(true);
    const bool kept = co_await switching;
    say(kept ? "early night light 1" : "early night light 0");
}

QCoro::Task<> reportWhenSettled(GSettingsDarkModeSetting &darkMode)
{
    QCoro::Task<bool> settling = SessionBus::settled();
    const bool connected = co_await settling;
    say(connected ? "bus settled 1" : "bus settled 0");
    if (!connected)
        co_return;
    // As the keyring client and the settings backend reach it: through GLib's own lookup.
    GError *error = nullptr;
    GDBusConnection *glib = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    say(glib ? "glib 1" : "glib 0");
    g_clear_error(&error);
    if (glib)
        g_object_unref(glib);

    bool kept = true;
    try {
        auto changing = darkMode.setOn(false);
        co_await changing;
    } catch (const UserError &) {
        kept = false;
    }
    say(kept ? "late dark off 1" : "late dark off 0");
}

} // namespace

int main(int argc, char *argv[])
{
    using namespace std::chrono_literals;
    // The app's own order: before the application object exists.
    const bool answered = SessionBus::keepOnlyIfItAnswers(500ms);
    QGuiApplication app(argc, argv);
    say(answered ? "answered at launch" : "waited for");
    SessionBus::keepFromEndingTheProcess();
    SessionBus::startConnecting();

    DesktopTrayHosts hosts(false, true);
    std::unique_ptr<StatusNotifierItem> item;
    bool toldKnown = false;
    QObject::connect(&hosts, &TrayHosts::changed, &app, [&] {
        if (hosts.known() && !std::exchange(toldKnown, true))
            say("trays known");
        if (hosts.available() != TrayHosts::Kind::statusNotifier || item)
            return;
        item = std::make_unique<StatusNotifierItem>(hosts.bus());
        QImage icon(22, 22, QImage::Format_ARGB32);
        icon.fill(Qt::white);
        item->setIcons({icon});
        QObject::connect(item.get(), &StatusNotifierItem::listingChanged, &app, [&] {
            if (item->listing() == StatusNotifierItem::Listing::listed)
                say("item listed");
        });
    });
    hosts.watchSessionBusOnceReached();

    // Posted before the bus has answered, as a deploy's end may be.
    FreedesktopNotifications notifications(std::nullopt);
    notifications.post(QStringLiteral("late"), QStringLiteral("Posted at launch"), QStringLiteral("body"));

    // GNOME's settings, read and changed before the bus answers and after.
    GSettingsDarkModeSetting darkMode;
    GSettingsNightShiftControl nightLight;
    readAtLaunch(darkMode);
    switchOnAtLaunch(nightLight);
    reportWhenSettled(darkMode);

    QTimer kept;
    QObject::connect(&kept, &QTimer::timeout, &app, [&kept] {
        if (!SessionBus::isKeptFromEndingTheProcess())
            return;
        kept.stop();
        say("kept");
    });
    kept.start(10);
    return QGuiApplication::exec();
}
