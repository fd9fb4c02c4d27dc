#include "platform/linux/DesktopTrayHosts.h"

#include "platform/DBusSignals.h"
#include "platform/SessionBus.h"
#include "platform/StatusNotifierItem.h"
#include "platform/linux/X11Connection.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPointer>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdlib>
#include <memory>
#include <utility>

namespace {

using X11Connection::atom;
using X11Connection::FreeDeleter;
using X11Connection::x11Connection;

const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");

// Adds `bits` to what this connection hears from `window`, keeping what it heard before
// (Qt's own choice on the root window).
void listenTo(xcb_connection_t *connection, xcb_window_t window, uint32_t bits)
{
    std::unique_ptr<xcb_get_window_attributes_reply_t, FreeDeleter> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr));
    if (!attributes || (attributes->your_event_mask & bits) == bits)
        return;
    const uint32_t mask = attributes->your_event_mask | bits;
    xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
}

// Asks the X server to tell this connection whenever `selection` changes hands, its owner
// giving it up, its owner's window destroyed or its owner's client gone included. Returns
// the number those reports come as, or 0 where the server cannot tell.
uint8_t hearSelectionChanges(xcb_connection_t *connection, xcb_window_t root, xcb_atom_t selection)
{
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection, &xcb_xfixes_id);
    if (!extension || !extension->present)
        return 0;
    // Asked before the extension's other requests, as it requires. The server holds the
    // connection to the version last asked for, and the toolkit relies on later versions'
    // requests on this same connection: it is asked for the newest, as the toolkit does.
    std::unique_ptr<xcb_xfixes_query_version_reply_t, FreeDeleter> version(xcb_xfixes_query_version_reply(
        connection, xcb_xfixes_query_version(connection, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION), nullptr));
    if (!version || version->major_version < 1)
        return 0;
    xcb_xfixes_select_selection_input(connection, root, selection,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    return uint8_t(extension->first_event + XCB_XFIXES_SELECTION_NOTIFY);
}

std::function<void()> &afterOwnerRead()
{
    static std::function<void()> hook;
    return hook;
}

// Whether a call came to nothing within its limit: neither the watcher nor the bus said
// anything, so nothing is known of a host.
bool meansNoAnswer(const QDBusError &error)
{
    return error.type() == QDBusError::NoReply || error.type() == QDBusError::Timeout;
}

// Whether an error from the watcher means there is none to ask.
bool meansNoWatcher(const QDBusError &error)
{
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::Disconnected:
    case QDBusError::NoServer:
        return true;
    default:
        return error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
    }
}

} // namespace

DesktopTrayHosts::DesktopTrayHosts(bool embedding, bool bus, bool preferEmbedding, QObject *parent)
    : TrayHosts(parent)
    , m_busWatched(bus)
    , m_preferEmbedding(preferEmbedding)
{
    auto *connection = embedding ? x11Connection() : nullptr;
    if (!connection) {
        update();
        return;
    }
    m_embedding = true;
    m_connection = connection;
    m_root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // The app's windows are on the first X screen, and so is the tray it docks into.
    m_selection = atom(connection, "_NET_SYSTEM_TRAY_S0");
    m_manager = atom(connection, "MANAGER");
    // A new owner of the selection says so to the root window's structure listeners.
    listenTo(connection, m_root, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    // Heard before the owner is first read: an owner that goes at any moment after that
    // reading is told of.
    m_selectionNotify = hearSelectionChanges(connection, m_root, m_selection);
    qGuiApp->installNativeEventFilter(this);
    readEmbeddingOwner();
    update();
}

DesktopTrayHosts::~DesktopTrayHosts()
{
    if (m_embedding && qGuiApp)
        qGuiApp->removeNativeEventFilter(this);
}

void DesktopTrayHosts::watchBus(const QDBusConnection &bus)
{
    setBus(bus);
    if (!bus.isConnected()) {
        m_busAnswered = true;
        update();
        return;
    }
    m_watcherOwner = new QDBusServiceWatcher(StatusNotifierItem::watcherService, bus,
                                             QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcherOwner, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) {
                m_watcherOwned = !newOwner.isEmpty();
                ++m_ownerChanges;
                askWatcher();
            });
    for (const QString &name :
         {QStringLiteral("StatusNotifierHostRegistered"), QStringLiteral("StatusNotifierHostUnregistered")}) {
        DBusSignals::subscribe(bus, StatusNotifierItem::watcherService, kWatcherPath,
                               StatusNotifierItem::watcherService, name, this, "onHostsChanged()");
    }
    askBusForWatcher();
    askWatcher();
}

// The bus itself answers whether the watcher is there, however busy the program holding it
// is; a bus that does not answer that is no bus to wait on.
void DesktopTrayHosts::askBusForWatcher()
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    call << StatusNotifierItem::watcherService;
    auto *pending = new QDBusPendingCallWatcher(bus().asyncCall(call), this);
    const quint64 ownerChanges = m_ownerChanges;
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, pending, ownerChanges] {
        pending->deleteLater();
        const QDBusPendingReply<bool> reply = *pending;
        // An owner change heard since then has said it already.
        if (ownerChanges != m_ownerChanges || reply.isError())
            return;
        m_watcherOwned = reply.value();
        update();
    });
}

QCoro::Task<> DesktopTrayHosts::watchSessionBusOnceReached()
{
    QPointer<DesktopTrayHosts> self(this);
    // A bus that did not answer at launch holds up nothing: the trays are known without it
    // until it answers (the strip stands in meanwhile), and its watcher is followed then.
    if (SessionBus::isAwaited()) {
        m_busAnswered = true;
        m_busAwaited = true;
        update();
    }
    QCoro::Task<bool> reaching = SessionBus::settled();
    co_await reaching;
    if (!self)
        co_return;
    m_busAwaited = false;
    watchBus(SessionBus::connection());
}

void DesktopTrayHosts::onHostsChanged()
{
    askWatcher();
}

void DesktopTrayHosts::askWatcher()
{
    const quint64 question = ++m_question;
    QDBusMessage call =
        QDBusMessage::createMethodCall(StatusNotifierItem::watcherService, kWatcherPath,
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << StatusNotifierItem::watcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    auto *pending = new QDBusPendingCallWatcher(bus().asyncCall(call, m_watcherReplyLimit), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, pending, question] {
        pending->deleteLater();
        if (question != m_question)
            return;
        const QDBusPendingReply<QDBusVariant> reply = *pending;
        // Asked again when the watcher next tells of a host or changes hands.
        m_watcherSilent = reply.isError() && meansNoAnswer(reply.error());
        if (m_watcherSilent) {
            update();
            return;
        }
        if (reply.isError())
            // A watcher that cannot say whether a host is there is taken to have one: it
            // was started by a host, as watchers are.
            m_hasStatusNotifierHost = !meansNoWatcher(reply.error());
        else
            m_hasStatusNotifierHost = reply.value().variant().toBool();
        m_busAnswered = true;
        update();
    });
}

void DesktopTrayHosts::setAfterOwnerRead(std::function<void()> hook)
{
    afterOwnerRead() = std::move(hook);
}

void DesktopTrayHosts::readEmbeddingOwner()
{
    auto *connection = static_cast<xcb_connection_t *>(m_connection);
    // A server that does not report the selection's changes leaves the owner's window to
    // be watched for its end instead, with the server held still from reading the owner
    // to listening to its window, so that a tray that ends in between cannot go unseen.
    const bool watchOwnersWindow = m_selectionNotify == 0;
    if (watchOwnersWindow)
        xcb_grab_server(connection);
    std::unique_ptr<xcb_get_selection_owner_reply_t, FreeDeleter> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, m_selection), nullptr));
    m_embeddingOwner = owner ? owner->owner : xcb_window_t(XCB_WINDOW_NONE);
    if (watchOwnersWindow) {
        if (m_embeddingOwner != XCB_WINDOW_NONE) {
            const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            xcb_change_window_attributes(connection, m_embeddingOwner, XCB_CW_EVENT_MASK, &mask);
        }
        xcb_ungrab_server(connection);
    }
    xcb_flush(connection);
    if (afterOwnerRead())
        afterOwnerRead()();
}

bool DesktopTrayHosts::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if (m_selectionNotify != 0 && (event->response_type & 0x7f) == m_selectionNotify) {
        const auto *notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t *>(event);
        // A selection left without an owner is the tray gone, whether or not its window
        // is. A new owner is followed once it says so with its MANAGER message: it is
        // ready for icons then, and the toolkit's icon docks on that same message.
        if (notify->selection == m_selection && notify->owner == XCB_WINDOW_NONE)
            followEmbeddingOwnerSoon();
        return false;
    }
    switch (event->response_type & 0x7f) {
    case XCB_CLIENT_MESSAGE: {
        const auto *client = reinterpret_cast<const xcb_client_message_event_t *>(event);
        if (client->type == m_manager && client->format == 32 && client->data.data32[1] == m_selection)
            followEmbeddingOwnerSoon();
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto *destroyed = reinterpret_cast<const xcb_destroy_notify_event_t *>(event);
        if (m_embeddingOwner != XCB_WINDOW_NONE && destroyed->window == m_embeddingOwner)
            followEmbeddingOwnerSoon();
        break;
    }
    default:
        break;
    }
    return false;
}

// Once Qt has seen the event too: its own tray icon follows the tray through the same
// events, and an icon made from inside this filter would miss them.
void DesktopTrayHosts::followEmbeddingOwnerSoon()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            readEmbeddingOwner();
            update();
        },
        Qt::QueuedConnection);
}

void DesktopTrayHosts::update()
{
    const bool busKnown = m_busAnswered || !m_busWatched;
    const bool embedding = m_embeddingOwner != XCB_WINDOW_NONE;
    const Kind kind = embedding && (m_preferEmbedding || !m_hasStatusNotifierHost) ? Kind::embedding
                      : m_hasStatusNotifierHost                                    ? Kind::statusNotifier
                                                                                   : Kind::none;
    report(kind, busKnown, !busKnown && m_watcherOwned && !m_watcherSilent, m_busAwaited);
}
