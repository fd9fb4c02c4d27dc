/*
 * Grabs recorded global shortcuts on the X root window and runs their handlers when the grabbed
 * key is released. onKeyUp and setShortcut turn a stored key-sequence text into a keycode and
 * modifier pair through grabFor, then grab it once for each lock variant. m_grabs records what is
 * held under each name, and ungrab gives a combination back only when no other name still uses it.
 * The native event filter arms names on key press and queues fire on the matching release, so
 * handlers run outside event delivery.
 */
#include "platform/linux/X11GlobalShortcuts.h"

#include "platform/DisplaySession.h"
#include "platform/Preferences.h"
#include "platform/StoredGlobalShortcuts.h"
#include "platform/linux/Logging.h"

#include <QGuiApplication>
#include <QKeySequence>
#include <QPointer>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

// Caps Lock and Num Lock must not stop a shortcut, so every grab is made once per
// combination of the two.
constexpr uint16_t kLockVariants[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
// Only these four modifiers take part in matching a press against a grab; masking the event state
// with them drops Caps Lock and Num Lock, which the lock variants of each grab let through.
constexpr uint16_t kRelevantModifiers = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

// Maps a Qt key code to an X keysym, or to nothing for any key this function does not map.
std::optional<uint32_t> keysymFor(int key)
{
    // Letters come first because their Qt codes also fall in the printable range below; here they
    // map to the lowercase keysym, so Qt::Key_C gives 'c' rather than 'C'.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return uint32_t('a' + (key - Qt::Key_A));
    // Printable ASCII keys share their code with the X keysym.
    if (key >= 0x20 && key <= 0x7e)
        return uint32_t(key);
    // Function keys are consecutive in both code spaces: Qt::Key_F3 gives 0xffbe + 2 = 0xffc0.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return uint32_t(0xffbe + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Escape:
        return 0xff1b;
    case Qt::Key_Tab:
        return 0xff09;
    case Qt::Key_Backspace:
        return 0xff08;
    case Qt::Key_Return:
        return 0xff0d;
    case Qt::Key_Enter:
        return 0xff8d;
    case Qt::Key_Insert:
        return 0xff63;
    case Qt::Key_Delete:
        return 0xffff;
    case Qt::Key_Home:
        return 0xff50;
    case Qt::Key_End:
        return 0xff57;
    case Qt::Key_Left:
        return 0xff51;
    case Qt::Key_Up:
        return 0xff52;
    case Qt::Key_Right:
        return 0xff53;
    case Qt::Key_Down:
        return 0xff54;
    case Qt::Key_PageUp:
        return 0xff55;
    case Qt::Key_PageDown:
        return 0xff56;
    default:
        return std::nullopt;
    }
}

// Alt maps to Mod1 and Meta to Mod4, the same bits kRelevantModifiers keeps when a press is
// matched.
uint16_t x11Modifiers(Qt::KeyboardModifiers modifiers)
{
    uint16_t result = 0;
    if (modifiers & Qt::ShiftModifier)
        result |= XCB_MOD_MASK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        result |= XCB_MOD_MASK_CONTROL;
    if (modifiers & Qt::AltModifier)
        result |= XCB_MOD_MASK_1;
    if (modifiers & Qt::MetaModifier)
        result |= XCB_MOD_MASK_4;
    return result;
}

} // namespace

// Null when there is no application object, no X11 connection or no screen in the setup; the first
// screen's root window receives every grab.
std::unique_ptr<X11GlobalShortcuts> X11GlobalShortcuts::create(Preferences &preferences)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return nullptr;
    xcb_connection_t *connection = x11->connection();
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return nullptr;
    return std::unique_ptr<X11GlobalShortcuts>(new X11GlobalShortcuts(preferences, connection, screen->root));
}

// Under Xwayland the grabs see keys only while one of the application's windows has focus, which
// reach() reports. The filter is installed at once because a grab can be made by any later call.
X11GlobalShortcuts::X11GlobalShortcuts(Preferences &preferences, xcb_connection_t *connection, uint32_t rootWindow)
    : m_preferences(preferences)
    , m_connection(connection)
    , m_rootWindow(rootWindow)
    , m_reach(DisplaySession::isWayland(DisplaySession::Environment::current()) ? Reach::varneloWindowsOnly
                                                                                : Reach::everywhere)
{
    qGuiApp->installNativeEventFilter(this);
}

X11GlobalShortcuts::~X11GlobalShortcuts()
{
    if (qGuiApp)
        qGuiApp->removeNativeEventFilter(this);
    // The names are copied first because ungrab erases from m_grabs while the loop runs.
    const QStringList names = m_grabs.keys();
    for (const QString &name : names)
        ungrab(name);
}

void X11GlobalShortcuts::removeAllHandlers()
{
    const QStringList names = m_grabs.keys();
    for (const QString &name : names)
        ungrab(name);
    // Handlers are cleared after the grabs go; the stored shortcuts stay, so a later onKeyUp grabs
    // them again.
    m_handlers.clear();
}

void X11GlobalShortcuts::onKeyUp(const QString &name, Handler handler)
{
    // Several handlers may share one name; grab does nothing when the name is already grabbed.
    m_handlers[name].append(std::move(handler));
    grab(name);
}

std::optional<QString> X11GlobalShortcuts::shortcut(const QString &name) const
{
    return StoredGlobalShortcuts::read(m_preferences, name);
}

// Stored whether or not it can be grabbed: a key this keyboard lacks, or one another
// application holds, is still the user's shortcut and still shown.
void X11GlobalShortcuts::setShortcut(const QString &name, const std::optional<QString> &keys)
{
    // The old combination is taken from m_grabs and released before the preferences change, and
    // the new one is grabbed only for a name that has a handler.
    ungrab(name);
    StoredGlobalShortcuts::write(m_preferences, name, keys);
    if (m_handlers.contains(name))
        grab(name);
}

GlobalShortcuts::Reach X11GlobalShortcuts::reach() const
{
    return m_reach;
}

std::optional<X11GlobalShortcuts::Grab> X11GlobalShortcuts::grabFor(const QString &keys) const
{
    const QKeySequence sequence = QKeySequence::fromString(keys, QKeySequence::PortableText);
    // Empty text and multi-chord sequences such as "Ctrl+K, Ctrl+C" both fail here, since a grab
    // is a single key.
    if (sequence.count() != 1)
        return std::nullopt;
    const QKeyCombination combination = sequence[0];
    const std::optional<uint32_t> keysym = keysymFor(combination.key());
    if (!keysym)
        return std::nullopt;
    // A keysym that no key of the current mapping produces yields 0.
    const uint8_t keycode = keycodeFor(*keysym);
    if (keycode == 0)
        return std::nullopt;
    return Grab{keycode, x11Modifiers(combination.keyboardModifiers())};
}

// Searches the whole current keyboard mapping, one server round trip per call, and returns the
// first keycode that has the keysym in any column, or 0 when none has it or the reply fails.
uint8_t X11GlobalShortcuts::keycodeFor(uint32_t keysym) const
{
    const xcb_setup_t *setup = xcb_get_setup(m_connection);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t *reply = xcb_get_keyboard_mapping_reply(
        m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, uint8_t(count)), nullptr);
    if (!reply)
        return 0;
    const xcb_keysym_t *keysyms = xcb_get_keyboard_mapping_keysyms(reply);
    const int perKeycode = reply->keysyms_per_keycode;
    uint8_t found = 0;
    for (int index = 0; index < count && !found; ++index) {
        for (int column = 0; column < perKeycode; ++column) {
            // The reply is a table of count rows with perKeycode keysyms each: with min_keycode 8,
            // a match in row 30 gives keycode 38.
            if (keysyms[index * perKeycode + column] == keysym) {
                found = uint8_t(setup->min_keycode + index);
                break;
            }
        }
    }
    std::free(reply);
    return found;
}

// The name needs stored keys that resolve to a key on this keyboard; otherwise nothing is grabbed
// or recorded.
void X11GlobalShortcuts::grab(const QString &name)
{
    if (m_grabs.contains(name))
        return;
    const std::optional<QString> keys = shortcut(name);
    if (!keys)
        return;
    const std::optional<Grab> grab = grabFor(*keys);
    if (!grab) {
        qCWarning(lcShortcuts) << "The shortcut for" << name << "has no key on this keyboard.";
        return;
    }
    for (const uint16_t variant : kLockVariants) {
        // Each variant is checked on its own so a refusal is seen; the warning is logged only for
        // the variant without locks, so one refused shortcut gives one message, not four.
        const xcb_void_cookie_t cookie = xcb_grab_key_checked(m_connection, 1, m_rootWindow, grab->modifiers | variant,
                                                              grab->keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t *error = xcb_request_check(m_connection, cookie)) {
            // Another application holds the combination; ours then never fires.
            if (variant == 0)
                qCWarning(lcShortcuts) << "Another application already uses the shortcut for" << name;
            std::free(error);
        }
    }
    // Recorded even when the server refused some variant, so ungrab and the shared-combination
    // check still see it.
    m_grabs.insert(name, *grab);
}

void X11GlobalShortcuts::ungrab(const QString &name)
{
    const auto it = m_grabs.constFind(name);
    if (it == m_grabs.cend())
        return;
    const Grab grab = *it;
    m_grabs.erase(it);
    // Disarming here means a name that is no longer grabbed cannot fire on a release still to
    // come.
    m_armed.remove(name);
    // Two names may share a combination; keep the grab while one still needs it.
    for (const Grab &other : std::as_const(m_grabs)) {
        if (other == grab)
            return;
    }
    // Ungrab requests are not checked; the flush sends them at once.
    for (const uint16_t variant : kLockVariants)
        xcb_ungrab_key(m_connection, grab.keycode, m_rootWindow, grab.modifiers | variant);
    xcb_flush(m_connection);
}

bool X11GlobalShortcuts::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit marks an event sent by another client, so it is cleared before the type is
    // compared.
    const uint8_t type = event->response_type & ~0x80;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    // Press and release share their layout. The press carries the shortcut's modifiers;
    // by the release the user may already have let go of them, so a press arms its
    // shortcut and the release of that key fires it.
    const auto *key = reinterpret_cast<const xcb_key_press_event_t *>(event);
    if (type == XCB_KEY_PRESS) {
        // With Caps Lock on, state also carries the Lock bit; masking it off lets Ctrl+Shift+S
        // still match its grab of Control and Shift.
        const uint16_t modifiers = key->state & kRelevantModifiers;
        for (auto it = m_grabs.cbegin(); it != m_grabs.cend(); ++it) {
            if (it->keycode == key->detail && it->modifiers == modifiers)
                m_armed.insert(it.key());
        }
        return false;
    }

    // An armed name whose grab has since gone is dropped without firing; the names armed on the
    // released keycode fire once and are disarmed.
    QStringList released;
    for (auto it = m_armed.begin(); it != m_armed.end();) {
        const auto grab = m_grabs.constFind(*it);
        if (grab == m_grabs.cend() || grab->keycode == key->detail) {
            if (grab != m_grabs.cend())
                released.append(*it);
            it = m_armed.erase(it);
        } else {
            ++it;
        }
    }
    for (const QString &name : std::as_const(released)) {
        // Handlers may re-bind, which changes the grabs: run them after the event.
        QPointer<X11GlobalShortcuts> self(this);
        QMetaObject::invokeMethod(
            this,
            [self, name] {
                if (self)
                    self->fire(name);
            },
            Qt::QueuedConnection);
    }
    // The event is never consumed, so the rest of the application still receives it.
    return false;
}

void X11GlobalShortcuts::fire(const QString &name)
{
    // The list is copied so a handler that calls removeAllHandlers or onKeyUp does not change the
    // list being run.
    const QList<Handler> handlers = m_handlers.value(name);
    for (const Handler &handler : handlers)
        handler();
}
