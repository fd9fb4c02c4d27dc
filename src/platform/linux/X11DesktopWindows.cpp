#include "platform/DesktopWindows.h"
#include "platform/linux/PlasmaShellSurface.h"
#include "platform/linux/X11Connection.h"

#include <QAbstractNativeEventFilter>
#include <QColor>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <qpa/qplatformwindow_p.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

using X11Connection::atom;
using X11Connection::FreeDeleter;
using X11Connection::x11Connection;

// The property that marks a window as a status strip.
const QByteArray kStripMarker = QByteArrayLiteral("_VARNELO_STATUS_STRIP");

xcb_window_t rootWindow(xcb_connection_t *connection)
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

// Adds `bits` to what this connection hears from `window`, keeping what it heard before
// (Qt's own choice on the root window and on the app's windows).
void listenTo(xcb_connection_t *connection, xcb_window_t window, uint32_t heard, uint32_t bits)
{
    if ((heard & bits) == bits)
        return;
    const uint32_t mask = heard | bits;
    xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
}

// The virtual desktop `window` stands on and the one the user is on, where the window
// manager keeps both and they differ; none where the window stands on every desktop.
std::optional<std::pair<quint32, quint32>> desktopsOf(QWindow *window)
{
    xcb_connection_t *connection = x11Connection();
    if (!connection || !window || QGuiApplication::platformName() != QLatin1String("xcb"))
        return std::nullopt;
    const xcb_atom_t desktop = atom(connection, "_NET_WM_DESKTOP");
    const xcb_atom_t current = atom(connection, "_NET_CURRENT_DESKTOP");
    if (desktop == XCB_ATOM_NONE || current == XCB_ATOM_NONE)
        return std::nullopt;
    const auto number = [connection](xcb_window_t on, xcb_atom_t property) -> std::optional<quint32> {
        std::unique_ptr<xcb_get_property_reply_t, FreeDeleter> reply(xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, on, property, XCB_ATOM_CARDINAL, 0, 1), nullptr));
        if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
            return std::nullopt;
        return *static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
    };
    const std::optional<quint32> own = number(xcb_window_t(window->winId()), desktop);
    const std::optional<quint32> users = number(rootWindow(connection), current);
    constexpr quint32 everyDesktop = 0xFFFFFFFF;
    if (!own || !users || *own == everyDesktop || *own == *users)
        return std::nullopt;
    return std::pair(*own, *users);
}

// Adds `added` to the states `window` asks the window manager for, keeping those already
// asked for (the toolkit's "above", say), which the toolkit keeps in turn when it adds its
// own as the window is shown.
bool addStates(xcb_connection_t *connection, xcb_window_t window, std::initializer_list<xcb_atom_t> added)
{
    const xcb_atom_t state = atom(connection, "_NET_WM_STATE");
    if (state == XCB_ATOM_NONE)
        return false;
    std::unique_ptr<xcb_get_property_reply_t, FreeDeleter> states(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, state, XCB_ATOM_ATOM, 0, 1024), nullptr));
    std::vector<xcb_atom_t> atoms;
    if (states && states->format == 32) {
        const auto *values = static_cast<const xcb_atom_t *>(xcb_get_property_value(states.get()));
        atoms.assign(values, values + xcb_get_property_value_length(states.get()) / 4);
    }
    bool changed = false;
    for (const xcb_atom_t one : added) {
        if (std::find(atoms.begin(), atoms.end(), one) != atoms.end())
            continue;
        atoms.push_back(one);
        changed = true;
    }
    if (changed)
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32, uint32_t(atoms.size()),
                            atoms.data());
    return true;
}

// The desktop's windows that may hold a reservation: the window manager's list of the
// windows it manages, or without one the top-level windows themselves.
std::vector<xcb_window_t> candidateWindows(xcb_connection_t *connection, xcb_window_t root)
{
    std::vector<xcb_window_t> windows;
    const xcb_atom_t clientList = atom(connection, "_NET_CLIENT_LIST");
    std::unique_ptr<xcb_get_property_reply_t, FreeDeleter> listed(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, clientList, XCB_ATOM_WINDOW, 0, 4096), nullptr));
    if (clientList != XCB_ATOM_NONE && listed && listed->format == 32 &&
        xcb_get_property_value_length(listed.get()) > 0) {
        const auto *ids = static_cast<const xcb_window_t *>(xcb_get_property_value(listed.get()));
        windows.assign(ids, ids + xcb_get_property_value_length(listed.get()) / 4);
        return windows;
    }
    std::unique_ptr<xcb_query_tree_reply_t, FreeDeleter> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
    if (tree) {
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        windows.assign(children, children + xcb_query_tree_children_length(tree.get()));
    }
    return windows;
}

// Hears, for one owner, what may change where the other docks' reservations lie.
class ReservationWatch : public QObject, public QAbstractNativeEventFilter
{
public:
    ReservationWatch(QObject *owner, xcb_connection_t *connection, std::function<void()> changed)
        : QObject(owner)
        , m_changed(std::move(changed))
        , m_strutPartial(atom(connection, "_NET_WM_STRUT_PARTIAL"))
        , m_strut(atom(connection, "_NET_WM_STRUT"))
        , m_clientList(atom(connection, "_NET_CLIENT_LIST"))
        , m_workArea(atom(connection, "_NET_WORKAREA"))
    {
        // Windows mapped, unmapped and destroyed anywhere on the desktop, and the window
        // manager's list of them.
        const xcb_window_t root = rootWindow(connection);
        std::unique_ptr<xcb_get_window_attributes_reply_t, FreeDeleter> attributes(
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, root), nullptr));
        if (attributes) {
            listenTo(connection, root, attributes->your_event_mask,
                     XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE);
            xcb_flush(connection);
        }
        qGuiApp->installNativeEventFilter(this);
    }
    ~ReservationWatch() override
    {
        if (qGuiApp)
            qGuiApp->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        switch (event->response_type & 0x7f) {
        case XCB_MAP_NOTIFY:
        case XCB_UNMAP_NOTIFY:
        case XCB_DESTROY_NOTIFY:
            notify();
            break;
        case XCB_PROPERTY_NOTIFY: {
            const xcb_atom_t changed = reinterpret_cast<const xcb_property_notify_event_t *>(event)->atom;
            if (changed == m_strutPartial || changed == m_strut || changed == m_clientList || changed == m_workArea)
                notify();
            break;
        }
        default:
            break;
        }
        return false;
    }

private:
    void notify()
    {
        // One answer for a burst of events (a dock maps and sets its reservation at once).
        if (m_pending)
            return;
        m_pending = true;
        QTimer::singleShot(0, this, [this] {
            m_pending = false;
            m_changed();
        });
    }

    std::function<void()> m_changed;
    xcb_atom_t m_strutPartial;
    xcb_atom_t m_strut;
    xcb_atom_t m_clientList;
    xcb_atom_t m_workArea;
    bool m_pending = false;
};

} // namespace

namespace DesktopWindows {

bool blendsTranslucentWindows()
{
    // Wayland always composites, and the offscreen platform keeps every pixel it is given.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;
    xcb_connection_t *connection = x11Connection();
    if (!connection)
        return true;
    // A compositing manager owns the _NET_WM_CM_Sn selection of the X screen it composites;
    // the app's windows are on the first one.
    const xcb_atom_t selection = atom(connection, "_NET_WM_CM_S0");
    if (selection == XCB_ATOM_NONE)
        return false;
    std::unique_ptr<xcb_get_selection_owner_reply_t, FreeDeleter> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

bool fillUndrawnWith(QWindow *window, const QColor &colour)
{
    xcb_connection_t *connection = x11Connection();
    if (!connection || !window || QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    const auto id = xcb_window_t(window->winId());
    std::unique_ptr<xcb_get_geometry_reply_t, FreeDeleter> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr));
    if (!geometry)
        return false;
    // The pixel in the window's own format: premultiplied ARGB at depth 32, RGB below it.
    // Qt's windows use TrueColor visuals with 8 bits a channel.
    const QRgb premultiplied = qPremultiply(colour.rgba());
    uint32_t pixel =
        (uint32_t(qRed(premultiplied)) << 16) | (uint32_t(qGreen(premultiplied)) << 8) | uint32_t(qBlue(premultiplied));
    if (geometry->depth == 32)
        pixel |= uint32_t(qAlpha(premultiplied)) << 24;
    xcb_change_window_attributes(connection, id, XCB_CW_BACK_PIXEL, &pixel);
    xcb_flush(connection);
    return true;
}

bool reserveAlongTop(QWindow *window, const QRect &rectangle)
{
    xcb_connection_t *connection = x11Connection();
    if (!connection || !window || QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    const auto id = xcb_window_t(window->winId());
    const xcb_atom_t type = atom(connection, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t dock = atom(connection, "_NET_WM_WINDOW_TYPE_DOCK");
    const xcb_atom_t strutPartial = atom(connection, "_NET_WM_STRUT_PARTIAL");
    const xcb_atom_t strut = atom(connection, "_NET_WM_STRUT");
    const xcb_atom_t marker = atom(connection, kStripMarker);
    if (type == XCB_ATOM_NONE || dock == XCB_ATOM_NONE || strutPartial == XCB_ATOM_NONE || strut == XCB_ATOM_NONE ||
        marker == XCB_ATOM_NONE)
        return false;
    const quint32 isStrip = 1;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, marker, XCB_ATOM_CARDINAL, 32, 1, &isStrip);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, type, XCB_ATOM_ATOM, 32, 1, &dock);
    if (rectangle.isEmpty()) {
        xcb_delete_property(connection, id, strutPartial);
        xcb_delete_property(connection, id, strut);
    } else {
        const std::array<quint32, 12> values = topStrut(rectangle);
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, strutPartial, XCB_ATOM_CARDINAL, 32, 12,
                            values.data());
        // Older window managers read only the first four values.
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, strut, XCB_ATOM_CARDINAL, 32, 4, values.data());
    }
    xcb_flush(connection);
    return true;
}

bool standsOnAnotherDesktop(QWindow *window)
{
    return desktopsOf(window).has_value();
}

bool bringToUsersDesktop(QWindow *window)
{
    const std::optional<std::pair<quint32, quint32>> desktops = desktopsOf(window);
    if (!desktops)
        return false;
    xcb_connection_t *connection = x11Connection();
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window->winId());
    message.type = atom(connection, "_NET_WM_DESKTOP");
    message.data.data32[0] = desktops->second;
    // Asked by the application itself.
    message.data.data32[1] = 1;
    xcb_send_event(connection, 0, rootWindow(connection),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(connection);
    return true;
}

bool holdFocus(QWindow *window, bool hold, quint32 userTime)
{
    xcb_connection_t *connection = x11Connection();
    if (!connection || !window || QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    const auto id = xcb_window_t(window->winId());
    // WM_HINTS: flags, then the input field, which the flag InputHint (bit 0) makes count.
    // The other hints the toolkit set stay as they are.
    constexpr uint32_t kInputHint = 1;
    std::array<uint32_t, 9> hints{};
    std::unique_ptr<xcb_get_property_reply_t, FreeDeleter> current(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, 9), nullptr));
    if (current && current->format == 32) {
        const auto *values = static_cast<const uint32_t *>(xcb_get_property_value(current.get()));
        const int count = std::min<int>(xcb_get_property_value_length(current.get()) / 4, int(hints.size()));
        std::copy(values, values + count, hints.begin());
    }
    hints[0] |= kInputHint;
    hints[1] = hold ? 1 : 0;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                        uint32_t(hints.size()), hints.data());
    if (!hold) {
        xcb_flush(connection);
        return true;
    }
    // Through the window manager where there is one, so it knows the window is active; the
    // server's own focus where there is none.
    const xcb_window_t root = rootWindow(connection);
    const xcb_atom_t supported = atom(connection, "_NET_SUPPORTED");
    const xcb_atom_t activeWindow = atom(connection, "_NET_ACTIVE_WINDOW");
    bool managed = false;
    std::unique_ptr<xcb_get_property_reply_t, FreeDeleter> listed(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, supported, XCB_ATOM_ATOM, 0, 4096), nullptr));
    if (listed && listed->format == 32 && activeWindow != XCB_ATOM_NONE) {
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(listed.get()));
        managed = std::find(atoms, atoms + xcb_get_property_value_length(listed.get()) / 4, activeWindow) !=
                  atoms + xcb_get_property_value_length(listed.get()) / 4;
    }
    if (managed) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = id;
        message.type = activeWindow;
        // Asked as a pager asks, at the time of the user's click: a window manager weighs an
        // application's own request against focus stealing, and some refuse a dock then.
        message.data.data32[0] = 2;
        message.data.data32[1] = userTime;
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&message));
    } else {
        xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, id, userTime);
    }
    xcb_flush(connection);
    return true;
}

bool standOnEveryDesktop(QWindow *window)
{
    xcb_connection_t *connection = x11Connection();
    if (!connection || !window || QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    const auto id = xcb_window_t(window->winId());
    const xcb_atom_t desktop = atom(connection, "_NET_WM_DESKTOP");
    const xcb_atom_t sticky = atom(connection, "_NET_WM_STATE_STICKY");
    if (desktop == XCB_ATOM_NONE || sticky == XCB_ATOM_NONE)
        return false;
    // The desktop number that means all of them; window managers that know only the
    // sticky state read that instead.
    const quint32 everyDesktop = 0xFFFFFFFF;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1, &everyDesktop);
    if (!addStates(connection, id, {sticky}))
        return false;
    // A window manager reads the properties only as it takes the window on. Once it has,
    // it is asked: one that put the window on one desktop regardless (with the app's
    // hidden main window, for a toolkit's utility window) moves it then, and one that has
    // not taken the window on yet ignores the question.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = desktop;
    message.data.data32[0] = everyDesktop;
    // Asked by the application itself.
    message.data.data32[1] = 1;
    // To the window manager alone: the app itself hears the root window's other events.
    xcb_send_event(connection, 0, rootWindow(connection), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(connection);
    return true;
}

bool askPosition(QWindow *window, std::optional<QPoint> position)
{
    if (!window || QGuiApplication::platformName() == QLatin1String("xcb"))
        return false;
    return PlasmaShellSurface::askPosition(window, position);
}

bool keepOutOfTaskList(QWindow *window)
{
    if (!window)
        return false;
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return PlasmaShellSurface::keepOutOfTaskList(window);
    xcb_connection_t *connection = x11Connection();
    if (!connection)
        return false;
    const xcb_atom_t skipTaskbar = atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    const xcb_atom_t skipPager = atom(connection, "_NET_WM_STATE_SKIP_PAGER");
    // KWin's window switcher (Alt+Tab) follows a state of KDE's own, not skip-taskbar.
    const xcb_atom_t skipSwitcher = atom(connection, "_KDE_NET_WM_STATE_SKIP_SWITCHER");
    if (skipTaskbar == XCB_ATOM_NONE || skipPager == XCB_ATOM_NONE || skipSwitcher == XCB_ATOM_NONE)
        return false;
    const auto id = xcb_window_t(window->winId());
    if (!addStates(connection, id, {skipTaskbar, skipPager, skipSwitcher}))
        return false;
    // Read as the window manager takes the window on; asked again for one that has taken
    // it on already (a window shown again before the window manager saw it hidden). A
    // question adds at most two states.
    const xcb_atom_t state = atom(connection, "_NET_WM_STATE");
    const auto ask = [&](xcb_atom_t first, xcb_atom_t second) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = id;
        message.type = state;
        // Add, asked by the application itself.
        message.data.data32[0] = 1;
        message.data.data32[1] = first;
        message.data.data32[2] = second;
        message.data.data32[3] = 1;
        xcb_send_event(connection, 0, rootWindow(connection), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char *>(&message));
    };
    ask(skipTaskbar, skipPager);
    ask(skipSwitcher, XCB_ATOM_NONE);
    xcb_flush(connection);
    return true;
}

void standAlone(QWindow *window, StandingKind kind)
{
    if (!window || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    // The toolkit makes a dialog or a utility window that has no parent window transient
    // for a window of its own that is never mapped, which a window manager rejects (GNOME's
    // logs it as invalid). A plain window of the same kind for the window manager is
    // transient for nothing.
    const Qt::WindowType type = window->type();
    if (type != Qt::Dialog && type != Qt::Tool && type != Qt::Window)
        return;
    Qt::WindowFlags flags = (window->flags() & ~Qt::WindowType_Mask) | Qt::Window;
    // The buttons a dialog has by default: no minimising or maximising a question.
    if (type == Qt::Dialog && !flags.testFlag(Qt::CustomizeWindowHint))
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    window->setFlags(flags);
    window->create();
    using Native = QNativeInterface::Private::QXcbWindow;
    if (auto *native = window->nativeInterface<Native>())
        native->setWindowType(kind == StandingKind::dialog ? Native::Dialog : Native::Utility);
}

std::optional<QList<TopReservation>> othersTopReservations(QWindow *own)
{
    xcb_connection_t *connection = x11Connection();
    if (!connection || QGuiApplication::platformName() != QLatin1String("xcb"))
        return std::nullopt;
    const xcb_window_t root = rootWindow(connection);
    xcb_window_t self = XCB_WINDOW_NONE;
    if (own)
        self = xcb_window_t(own->winId());
    const xcb_atom_t strutPartial = atom(connection, "_NET_WM_STRUT_PARTIAL");
    const xcb_atom_t strut = atom(connection, "_NET_WM_STRUT");
    const xcb_atom_t marker = atom(connection, kStripMarker);

    struct Asked {
        xcb_window_t window;
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_property_cookie_t partial;
        xcb_get_property_cookie_t plain;
        xcb_get_property_cookie_t strip;
        xcb_translate_coordinates_cookie_t origin;
    };
    // Every question first and the answers after, so the round trips overlap. Unchecked:
    // a window destroyed meanwhile has no answer, and that is no error worth a warning.
    std::vector<Asked> asked;
    for (const xcb_window_t window : candidateWindows(connection, root)) {
        if (window == self)
            continue;
        asked.push_back({window, xcb_get_window_attributes_unchecked(connection, window),
                         xcb_get_property_unchecked(connection, 0, window, strutPartial, XCB_ATOM_CARDINAL, 0, 12),
                         xcb_get_property_unchecked(connection, 0, window, strut, XCB_ATOM_CARDINAL, 0, 4),
                         xcb_get_property_unchecked(connection, 0, window, marker, XCB_ATOM_CARDINAL, 0, 1),
                         xcb_translate_coordinates_unchecked(connection, window, root, 0, 0)});
    }

    QList<TopReservation> reservations;
    for (const Asked &question : asked) {
        std::unique_ptr<xcb_get_window_attributes_reply_t, FreeDeleter> attributes(
            xcb_get_window_attributes_reply(connection, question.attributes, nullptr));
        std::unique_ptr<xcb_get_property_reply_t, FreeDeleter> partial(
            xcb_get_property_reply(connection, question.partial, nullptr));
        std::unique_ptr<xcb_get_property_reply_t, FreeDeleter> plain(
            xcb_get_property_reply(connection, question.plain, nullptr));
        std::unique_ptr<xcb_get_property_reply_t, FreeDeleter> strip(
            xcb_get_property_reply(connection, question.strip, nullptr));
        std::unique_ptr<xcb_translate_coordinates_reply_t, FreeDeleter> origin(
            xcb_translate_coordinates_reply(connection, question.origin, nullptr));
        if (!attributes || !origin)
            continue;
        // Heard from now on, so a later change of its reservation moves the strip too.
        listenTo(connection, question.window, attributes->your_event_mask, XCB_EVENT_MASK_PROPERTY_CHANGE);
        if (attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;

        quint32 reservedTop = 0;
        quint32 spanStart = 0;
        quint32 spanEnd = std::numeric_limits<quint32>::max();
        if (partial && partial->format == 32 && xcb_get_property_value_length(partial.get()) >= 48) {
            const auto *values = static_cast<const quint32 *>(xcb_get_property_value(partial.get()));
            reservedTop = values[2];
            spanStart = values[8];
            spanEnd = values[9];
        } else if (plain && plain->format == 32 && xcb_get_property_value_length(plain.get()) >= 16) {
            // The older form reserves the whole width.
            reservedTop = static_cast<const quint32 *>(xcb_get_property_value(plain.get()))[2];
        } else {
            continue;
        }
        if (reservedTop == 0)
            continue;
        // The band starts at the dock's own window, so a dock that sits under another's
        // band keeps only its own rows: two such docks stack instead of pushing each
        // other down without end.
        const int bottom = int(std::min<quint32>(reservedTop, quint32(std::numeric_limits<int>::max())));
        const int top = origin->dst_y < bottom ? origin->dst_y : 0;
        const bool isStrip = strip && strip->format == 32 && xcb_get_property_value_length(strip.get()) >= 4;
        const auto column = [](quint32 value) {
            return int(std::min<quint32>(value, quint32(std::numeric_limits<int>::max())));
        };
        reservations.append({top, bottom, question.window, isStrip, column(spanStart), column(spanEnd)});
    }
    xcb_flush(connection);
    return reservations;
}

std::optional<QRect> holdingWindow(QPoint point)
{
    xcb_connection_t *connection = x11Connection();
    if (!connection || QGuiApplication::platformName() != QLatin1String("xcb"))
        return std::nullopt;
    const xcb_window_t root = rootWindow(connection);
    // The root's child at the point is the top-level window there, frame and all.
    std::unique_ptr<xcb_translate_coordinates_reply_t, FreeDeleter> at(xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, root, root, int16_t(point.x()), int16_t(point.y())),
        nullptr));
    if (!at || at->child == XCB_WINDOW_NONE)
        return std::nullopt;
    std::unique_ptr<xcb_get_geometry_reply_t, FreeDeleter> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, at->child), nullptr));
    if (!geometry)
        return std::nullopt;
    const int border = geometry->border_width;
    return QRect(geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border);
}

void watchReservations(QObject *owner, std::function<void()> changed)
{
    xcb_connection_t *connection = x11Connection();
    if (!owner || !connection || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    new ReservationWatch(owner, connection, std::move(changed));
}

} // namespace DesktopWindows
