#include "platform/SessionBus.h"

#include "platform/BusAttempt.h"
#include "platform/Logging.h"

#include <QCoreApplication>
#include <QObject>
#include <QtGlobal>

#include <gio/gio.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

using namespace std::chrono_literals;

// The connection a bus that answered late is used on: Qt keeps its shared session
// connection failed for the rest of the process once a first attempt failed.
const QString lateConnectionName = QStringLiteral("varnelo-session-bus");

// The address of a bus that did not answer in time, kept while the environment names no
// bus; empty when the bus answered (or none was named). Written before any thread exists.
QByteArray &awaitedAddress()
{
    static QByteArray address;
    return address;
}

std::chrono::steady_clock::time_point &firstAsked()
{
    static std::chrono::steady_clock::time_point at;
    return at;
}

// Each wait on a silent bus ends after this and starts again on a new connection, so a bus
// replaced meanwhile (its daemon restarted at the same address) is found too.
constexpr std::chrono::milliseconds lateAnswerLimit = 30s;
// Between attempts on a bus that refuses the connection outright (its daemon not started
// yet, or its socket's queue full): doubled each time up to the longest.
constexpr std::chrono::milliseconds firstPause = 100ms;
constexpr std::chrono::milliseconds longestPause = 5s;

enum class Answer { answered, silent, refused, unusable };

Answer probe(const QByteArray &address, std::chrono::milliseconds limit);

// Waits until the bus that did not answer in time answers, then names it in the
// environment again (for GLib and the secret-service library, which read it on each new
// connection) and connects Qt to it. Runs on the attempt's worker.
bool connectToLateBus()
{
    const QByteArray &address = awaitedAddress();
    std::chrono::milliseconds pause = firstPause;
    for (;;) {
        const Answer answer = probe(address, lateAnswerLimit);
        if (answer == Answer::unusable)
            return false;
        if (answer == Answer::answered) {
            // Replaces a value that is there: glibc swaps the one pointer in place and never
            // frees a value it has handed out, so a thread reading the environment now (GLib
            // does, without Qt's lock) sees either the old value or this one.
            qputenv("DBUS_SESSION_BUS_ADDRESS", address);
            const QDBusConnection bus = QDBusConnection::connectToBus(QString::fromUtf8(address), lateConnectionName);
            if (bus.isConnected()) {
                const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - firstAsked());
                qCInfo(lcSessionBus,
                       "The session bus answered %.1f s after it was first asked; the services on it "
                       "join now.",
                       double(waited.count()) / 1000.0);
                return true;
            }
            // Gone again between the two: waited for anew.
            QDBusConnection::disconnectFromBus(lateConnectionName);
        }
        if (answer != Answer::silent) {
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, longestPause);
        }
    }
}

bool connectToSessionBus()
{
    if (!awaitedAddress().isEmpty())
        return connectToLateBus();
    return QDBusConnection::sessionBus().isConnected();
}

void onSettled();

BusAttempt &attempt()
{
    static auto *instance = [] {
        auto *made = new BusAttempt("No session bus answered; the services on it are left out.");
        QObject::connect(made, &BusAttempt::finished, made, &onSettled);
        return made;
    }();
    return *instance;
}

} // namespace

namespace {

struct Probe {
    bool done = false;
    Answer answer = Answer::refused;
};

void probeFinished(GObject *, GAsyncResult *result, gpointer data)
{
    auto *probe = static_cast<Probe *>(data);
    GError *error = nullptr;
    GDBusConnection *connection = g_dbus_connection_new_for_address_finish(result, &error);
    if (connection) {
        probe->answer = Answer::answered;
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_object_unref(connection);
    } else if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        probe->answer = Answer::silent;
    } else if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT)) {
        // An address of no known kind, or malformed: it will not change.
        probe->answer = Answer::unusable;
    }
    g_clear_error(&error);
    probe->done = true;
}

gboolean cancelProbe(gpointer cancellable)
{
    g_cancellable_cancel(static_cast<GCancellable *>(cancellable));
    return G_SOURCE_REMOVE;
}

Answer probe(const QByteArray &address, std::chrono::milliseconds limit)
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
    return probe.answer;
}

// Whether GLib's shared connection is being asked for, and whether it is kept.
std::atomic_bool askingForSharedConnection = false;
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
        // GLib keeps no failed connection: the next call asks again.
        askingForSharedConnection = false;
        return;
    }
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    keptFromEndingTheProcess = true;
}

// On the GUI thread once the attempt has ended. A bus that answered late is GLib's from
// now on too: its shared connection is kept from ending the process before the settings
// backend or the keyring client make it.
void onSettled()
{
    if (!awaitedAddress().isEmpty() && attempt().isConnected())
        SessionBus::keepFromEndingTheProcess();
}

} // namespace

bool SessionBus::answersWithin(const QByteArray &address, std::chrono::milliseconds limit)
{
    return probe(address, limit) == Answer::answered;
}

bool SessionBus::keepOnlyIfItAnswers(std::chrono::milliseconds limit)
{
    firstAsked() = std::chrono::steady_clock::now();
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty() || answersWithin(address, limit))
        return true;
    awaitedAddress() = address;
    // An address of no known kind: every D-Bus library fails on it at once.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    qCWarning(lcSessionBus,
              "The session bus did not answer within %lld ms; it is waited for, and the services on it join "
              "once it answers.",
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
    return attempt().isPending() || isAwaited();
}

bool SessionBus::isAwaited()
{
    return !awaitedAddress().isEmpty() && !attempt().hasEnded();
}

QCoro::Task<bool> SessionBus::settled()
{
    return attempt().settled(connectToSessionBus);
}

QCoro::Task<std::optional<bool>> SessionBus::settledWithin(std::chrono::milliseconds limit)
{
    return attempt().settledWithin(connectToSessionBus, limit);
}

QDBusConnection SessionBus::connection()
{
    if (isPending())
        // A name no connection was ever made under: not connected, and every call on it fails at once.
        return QDBusConnection(QStringLiteral("varnelo-session-bus-pending"));
    if (!awaitedAddress().isEmpty())
        return QDBusConnection(lateConnectionName);
    return QDBusConnection::sessionBus();
}

void SessionBus::keepFromEndingTheProcess()
{
    if (keptFromEndingTheProcess || askingForSharedConnection.exchange(true))
        return;
    // g_bus_get() makes the shared connection object at once, so whoever asks for it
    // later gets this one; the answer arrives through GLib's main context, which Qt's
    // event loop runs.
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, &onSharedConnectionMade, nullptr);
}

bool SessionBus::isKeptFromEndingTheProcess()
{
    return keptFromEndingTheProcess;
}
