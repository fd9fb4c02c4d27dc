#include "platform/SessionBus.h"

#include "platform/BusAttempt.h"
#include "platform/Logging.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <QObject>
#include <gio/gio.h>

#include <atomic>
#include <mutex>

namespace {

BusAttempt &attempt()
{
    static auto *instance = new BusAttempt("No session bus answered; the services on it are left out.");
    return *instance;
}

bool connectToSessionBus()
{
    return QDBusConnection::sessionBus().isConnected();
}

} // namespace

namespace {

struct Probe {
    bool done = false;
    bool answered = false;
};

void probeFinished(GObject *, GAsyncResult *result, gpointer data)
{
    auto *probe = static_cast<Probe *>(data);
    GError *error = nullptr;
    GDBusConnection *connection = g_dbus_connection_new_for_address_finish(result, &error);
    probe->answered = connection != nullptr;
    if (connection) {
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_object_unref(connection);
    }
    g_clear_error(&error);
    probe->done = true;
}

gboolean cancelProbe(gpointer cancellable)
{
    g_cancellable_cancel(static_cast<GCancellable *>(cancellable));
    return G_SOURCE_REMOVE;
}

std::atomic_bool keptFromEndingTheProcess = false;

void onSharedConnectionMade(GObject *, GAsyncResult *result, gpointer)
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
    keptFromEndingTheProcess = true;
}

} // namespace

bool SessionBus::answersWithin(const QByteArray &address, std::chrono::milliseconds limit)
{
    // Its own main context, so nothing else of the process runs while it waits.
    GMainContext *context = g_main_context_new();
    g_main_context_push_thread_default(context);
    GCancellable *cancellable = g_cancellable_new();
    GSource *deadline = g_timeout_source_new(guint(limit.count()));
    g_source_set_callback(deadline, cancelProbe, cancellable, nullptr);
    g_source_attach(deadline, context);

    Probe probe;
    // A message-bus connection sends Hello and waits for the reply: the whole greeting.
    const auto flags = GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    g_dbus_connection_new_for_address(address.constData(), flags, nullptr, cancellable, probeFinished, &probe);
    while (!probe.done)
        g_main_context_iteration(context, TRUE);

    g_source_destroy(deadline);
    g_source_unref(deadline);
    g_object_unref(cancellable);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return probe.answered;
}

bool SessionBus::keepOnlyIfItAnswers(std::chrono::milliseconds limit)
{
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty() || answersWithin(address, limit))
        return true;
    // An address of no known kind: every D-Bus library fails on it at once.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    qCWarning(lcSessionBus, "The session bus did not answer within %lld ms; running without it.",
              qlonglong(limit.count()));
    return false;
}

void SessionBus::startConnecting()
{
    // A bus that never answers keeps the worker until Qt gives up on it.
    attempt().start(connectToSessionBus);
}

bool SessionBus::isPending()
{
    return attempt().isPending();
}

QCoro::Task<bool> SessionBus::settled()
{
    return attempt().settled(connectToSessionBus);
}

QDBusConnection SessionBus::connection()
{
    if (!isPending())
        return QDBusConnection::sessionBus();
    // A name no connection was ever made under: not connected, and every call on it fails at once.
    return QDBusConnection(QStringLiteral("varnelo-session-bus-pending"));
}

void SessionBus::keepFromEndingTheProcess()
{
    static std::once_flag once;
    // g_bus_get() makes the shared connection object at once, so whoever asks for it
    // later gets this one; the answer arrives through GLib's main context, which Qt's
    // event loop runs.
    std::call_once(once, [] { g_bus_get(G_BUS_TYPE_SESSION, nullptr, &onSharedConnectionMade, nullptr); });
}

bool SessionBus::isKeptFromEndingTheProcess()
{
    return keptFromEndingTheProcess;
}
