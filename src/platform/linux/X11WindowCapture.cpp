/*
 * Lets the user pick a window on X11 by clicking it and captures that window's area of the screen.
 * pickWindow grabs the pointer and keyboard on the root window with a cross-hair cursor, installs
 * itself as a native event filter and waits for the finished signal. The filter hands root button
 * and key presses to handlePress and handleKey, which call finish with the picked window or with
 * nothing. m_picking spans the whole pick and m_done lets finish take effect once; after the wait
 * the grabs are released and the picked id is wrapped in an X11PickedWindow.
 */
#include "platform/linux/X11WindowCapture.h"

#include "platform/SignalWait.h"
#include "platform/linux/Logging.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <stdexcept>

namespace {

// The picked window's area of the screen, read when asked.
class X11PickedWindow : public PickedWindow
{
public:
    X11PickedWindow(xcb_connection_t *connection, uint32_t root, uint32_t window)
        : m_connection(connection)
        , m_root(root)
        , m_window(window)
    {}

    // Reads the window's size and root position afresh on each call, so a window moved since the
    // pick is read where it is now; whatever is on screen in that area, other windows included,
    // ends up in the image.
    QCoro::Task<QImage> capture() override
    {
        xcb_get_geometry_reply_t *geometry =
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, m_window), nullptr);
        if (!geometry)
            throw std::runtime_error("the window is gone");
        // A zero width or height still gives a one-pixel area.
        const int width = std::max(1, int(geometry->width));
        const int height = std::max(1, int(geometry->height));
        std::free(geometry);
        // Geometry positions are relative to the parent, so the origin comes from translating (0,
        // 0) of the window into root coordinates.
        xcb_translate_coordinates_reply_t *origin = xcb_translate_coordinates_reply(
            m_connection, xcb_translate_coordinates(m_connection, m_window, m_root, 0, 0), nullptr);
        if (!origin)
            throw std::runtime_error("the window is gone");
        const QRect area(origin->dst_x, origin->dst_y, width, height);
        std::free(origin);

        // The screen holding the area's centre is used, or the primary screen when the centre lies
        // on no screen.
        QScreen *screen = QGuiApplication::screenAt(area.center());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (!screen)
            throw std::runtime_error("no screen");
        // grabWindow takes coordinates local to the screen: an area at (2000, 100) on a screen
        // whose top left is (1920, 0) is read from (80, 100).
        const QRect onScreen = area.translated(-screen->geometry().topLeft());
        const QPixmap pixmap = screen->grabWindow(0, onScreen.x(), onScreen.y(), onScreen.width(), onScreen.height());
        if (pixmap.isNull())
            throw std::runtime_error("the screen could not be read");
        co_return pixmap.toImage();
    }

private:
    xcb_connection_t *m_connection;
    uint32_t m_root;
    uint32_t m_window;
};

} // namespace

// Null without an application object, an X11 connection or a screen; the first screen's root is
// where the pick grabs.
std::unique_ptr<X11WindowCapture> X11WindowCapture::create()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return nullptr;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(x11->connection())).data;
    if (!screen)
        return nullptr;
    return std::unique_ptr<X11WindowCapture>(new X11WindowCapture(x11->connection(), screen->root));
}

X11WindowCapture::X11WindowCapture(xcb_connection_t *connection, uint32_t root)
    : m_connection(connection)
    , m_root(root)
{}

X11WindowCapture::~X11WindowCapture()
{
    // Going during a pick must not leave the whole desktop's pointer held by this process.
    if (m_picking && qGuiApp) {
        qGuiApp->removeNativeEventFilter(this);
        releaseGrab();
    }
}

QCoro::Task<std::unique_ptr<PickedWindow>> X11WindowCapture::pickWindow(CancellationToken cancel)
{
    // Only one pick runs at a time; a second call while one is open fails.
    if (m_picking)
        throw WindowPickFailed();

    m_font = xcb_generate_id(m_connection);
    // The cross-hair comes from the server's cursor font, with the mask glyph following the shape
    // glyph, drawn black on white.
    xcb_open_font(m_connection, m_font, 6, "cursor");
    m_cursor = xcb_generate_id(m_connection);
    xcb_create_glyph_cursor(m_connection, m_cursor, m_font, m_font, XC_crosshair, XC_crosshair + 1, 0, 0, 0, 0xffff,
                            0xffff, 0xffff);
    // With owner_events 0 every press goes to the grab on the root, so the event window is the
    // root and child names the root's child under the pointer.
    xcb_grab_pointer_reply_t *grab = xcb_grab_pointer_reply(
        m_connection,
        xcb_grab_pointer(m_connection, 0, m_root, XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                         XCB_NONE, m_cursor, XCB_CURRENT_TIME),
        nullptr);
    const bool grabbed = grab && grab->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(grab);
    // The keyboard too, so Escape reaches the pick wherever the focus was. Without it
    // (another client holds the keyboard) a right click still cancels.
    xcb_grab_keyboard_reply_t *keyboard =
        grabbed ? xcb_grab_keyboard_reply(m_connection,
                                          xcb_grab_keyboard(m_connection, 0, m_root, XCB_CURRENT_TIME,
                                                            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                          nullptr)
                : nullptr;
    if (grabbed && !(keyboard && keyboard->status == XCB_GRAB_STATUS_SUCCESS))
        qCInfo(lcCapture) << "Could not grab the keyboard: Escape will not cancel the window pick";
    std::free(keyboard);
    // Read before the pointer check; when the pick fails the list is simply unused.
    m_escapeKeycodes = escapeKeycodes();
    if (!grabbed) {
        qCWarning(lcCapture) << "Could not grab the pointer to pick a window";
        // Frees the cursor and font even though no grab was taken.
        releaseGrab();
        throw WindowPickFailed();
    }

    m_picking = true;
    m_done = false;
    m_picked.reset();
    qGuiApp->installNativeEventFilter(this);
    // A cancel that arrives while the pick is open ends it with nothing picked.
    cancel.onCancelled(this, [this] {
        if (m_picking)
            finish(std::nullopt);
    });
    // Waiting is skipped when the pick has already ended.
    if (!m_done) {
        QPointer<X11WindowCapture> self(this);
        auto ended = signalOrGone(this, &X11WindowCapture::finished);
        co_await ended;
        // Gone mid-pick: its destructor gave the pointer back.
        if (!self)
            throw CancelledError();
    }
    qGuiApp->removeNativeEventFilter(this);
    m_picking = false;
    releaseGrab();

    // Nothing picked means a right click, Escape or a cancel, all reported as a cancel rather than
    // a failure.
    if (!m_picked)
        throw CancelledError();
    co_return std::make_unique<X11PickedWindow>(m_connection, m_root, *m_picked);
}

bool X11WindowCapture::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    // Only events of a running pick that come to the root are consumed, so the application's own
    // windows do not react to the pick's clicks and keys.
    if (!m_picking || eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & ~0x80) == XCB_KEY_PRESS) {
        const auto *key = reinterpret_cast<const xcb_key_press_event_t *>(event);
        if (key->event != m_root)
            return false;
        handleKey(key->detail);
        return true;
    }
    // Releases are swallowed as well, so no window sees a release without its press.
    if ((event->response_type & ~0x80) == XCB_KEY_RELEASE)
        return reinterpret_cast<const xcb_key_release_event_t *>(event)->event == m_root;
    if ((event->response_type & ~0x80) != XCB_BUTTON_PRESS)
        return false;
    const auto *press = reinterpret_cast<const xcb_button_press_event_t *>(event);
    if (press->event != m_root)
        return false;
    handlePress(press->detail, press->child);
    return true;
}

void X11WindowCapture::handlePress(uint8_t button, uint32_t child)
{
    if (!m_picking || m_done)
        return;
    // A right click cancels before any other check.
    if (button == 3) {
        finish(std::nullopt);
        return;
    }
    // A press on the desktop itself or on one of Varnelo's windows picks nothing.
    if (button != 1 || child == XCB_NONE || isOwnWindow(child))
        return;
    finish(child);
}

void X11WindowCapture::handleKey(uint8_t keycode)
{
    // Escape closes the pick as a right click does: a cancel, not a failure.
    if (m_picking && !m_done && m_escapeKeycodes.contains(keycode))
        finish(std::nullopt);
}

// Unlike a first-match search, every keycode with Escape in any column is collected; a failed
// reply leaves the list empty, and then only a right click cancels.
QList<uint8_t> X11WindowCapture::escapeKeycodes() const
{
    constexpr xcb_keysym_t escape = XK_Escape;
    QList<uint8_t> found;
    const xcb_setup_t *setup = xcb_get_setup(m_connection);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t *reply = xcb_get_keyboard_mapping_reply(
        m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, uint8_t(count)), nullptr);
    if (!reply)
        return found;
    const xcb_keysym_t *keysyms = xcb_get_keyboard_mapping_keysyms(reply);
    const int perKeycode = reply->keysyms_per_keycode;
    for (int index = 0; index < count; ++index) {
        for (int column = 0; column < perKeycode; ++column) {
            if (keysyms[index * perKeycode + column] == escape) {
                found.append(uint8_t(setup->min_keycode + index));
                break;
            }
        }
    }
    std::free(reply);
    return found;
}

void X11WindowCapture::finish(std::optional<uint32_t> picked)
{
    // The first call wins: later presses or a late cancel leave the result alone.
    if (m_done)
        return;
    m_done = true;
    m_picked = picked;
    Q_EMIT finished();
}

// Called both when the pointer grab failed and after a pick; the server ignores an ungrab of
// something this client does not hold, and the flush sends the requests at once.
void X11WindowCapture::releaseGrab()
{
    xcb_ungrab_keyboard(m_connection, XCB_CURRENT_TIME);
    xcb_ungrab_pointer(m_connection, XCB_CURRENT_TIME);
    xcb_free_cursor(m_connection, m_cursor);
    xcb_close_font(m_connection, m_font);
    xcb_flush(m_connection);
}

// Walks up the parents to the window just below the root: for a client window inside a window
// manager frame, the frame is returned. A failed query, or more than 64 levels, gives XCB_NONE.
uint32_t X11WindowCapture::topLevelOf(uint32_t window) const
{
    // Up the tree to the root's child: the window manager's frame, where there is one.
    for (int depth = 0; depth < 64; ++depth) {
        xcb_query_tree_reply_t *tree =
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr);
        if (!tree)
            return XCB_NONE;
        const uint32_t parent = tree->parent;
        std::free(tree);
        if (parent == m_root || parent == XCB_NONE)
            return window;
        window = parent;
    }
    return XCB_NONE;
}

// Compares the top level of each native Qt window with the pressed child of the root.
bool X11WindowCapture::isOwnWindow(uint32_t topLevel) const
{
    const QWindowList windows = QGuiApplication::allWindows();
    for (const QWindow *window : windows) {
        // Windows without a native handle are skipped, since winId would create one.
        if (!window->handle())
            continue;
        if (topLevelOf(uint32_t(window->winId())) == topLevel)
            return true;
    }
    return false;
}
