#include "platform/SharedSessionBus.h"

#include "platform/Logging.h"

#include <atomic>
#include <mutex>

#include <gio/gio.h>

namespace {

std::atomic_bool kept = false;

void onConnected(GObject *, GAsyncResult *result, gpointer)
{
    GError *error = nullptr;
    // The reference is never given back: GLib keeps the shared connection only while
    // someone holds it, and a new one made later would again end the process.
    GDBusConnection *connection = g_bus_get_finish(result, &error);
    if (!connection) {
        qCDebug(lcSessionBus, "No session bus: %s", error ? error->message : "unknown error");
        g_clear_error(&error);
        return;
    }
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    kept = true;
}

} // namespace

void SharedSessionBus::keepFromEndingTheProcess()
{
    static std::once_flag once;
    // g_bus_get() makes the shared connection object at once, so whoever asks for
    // it later gets this one; the answer arrives through GLib's main context, which
    // Qt's event loop runs.
    std::call_once(once, [] { g_bus_get(G_BUS_TYPE_SESSION, nullptr, &onConnected, nullptr); });
}

bool SharedSessionBus::isKept()
{
    return kept;
}
