#include "platform/linux/X11GlobalClickMonitor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPointer>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>

std::unique_ptr<GlobalClickMonitor> GlobalClickMonitor::create()
{
    return X11GlobalClickMonitor::create();
}

std::unique_ptr<X11GlobalClickMonitor> X11GlobalClickMonitor::create()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return nullptr;
    xcb_connection_t *connection = x11->connection();
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection, &xcb_input_id);
    if (!extension || !extension->present)
        return nullptr;
    // The toolkit's X11 backend has already agreed XInput 2 with the server (raw events
    // need 2.0); announcing an older version now would be refused, so none is asked.
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return nullptr;
    return std::unique_ptr<X11GlobalClickMonitor>(
        new X11GlobalClickMonitor(connection, screen->root, extension->major_opcode));
}

X11GlobalClickMonitor::X11GlobalClickMonitor(xcb_connection_t *connection, uint32_t rootWindow, uint8_t inputOpcode)
    : m_connection(connection)
    , m_rootWindow(rootWindow)
    , m_inputOpcode(inputOpcode)
{}

X11GlobalClickMonitor::~X11GlobalClickMonitor()
{
    stop();
}

void X11GlobalClickMonitor::start()
{
    if (m_running)
        return;
    m_running = true;
    qGuiApp->installNativeEventFilter(this);
    select(XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS);
}

void X11GlobalClickMonitor::stop()
{
    if (!m_running)
        return;
    m_running = false;
    select(0);
    if (qGuiApp)
        qGuiApp->removeNativeEventFilter(this);
}

void X11GlobalClickMonitor::select(uint32_t mask)
{
    // Master devices only: the toolkit keeps its own selection for all devices on the
    // root window, and a selection is per device, so the two never replace each other.
    struct {
        xcb_input_event_mask_t head;
        uint32_t mask;
    } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, mask};
    xcb_input_xi_select_events(m_connection, m_rootWindow, 1, &selection.head);
    xcb_flush(m_connection);
}

bool X11GlobalClickMonitor::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (!m_running || eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & ~0x80) != XCB_GE_GENERIC)
        return false;
    const auto *generic = reinterpret_cast<const xcb_ge_generic_event_t *>(event);
    if (generic->extension != m_inputOpcode || generic->event_type != XCB_INPUT_RAW_BUTTON_PRESS)
        return false;
    const auto *press = reinterpret_cast<const xcb_input_raw_button_press_event_t *>(event);
    // Buttons 4 to 7 are the scroll wheel, not clicks.
    if (press->detail < 1 || press->detail > 3)
        return false;
    // Raw events carry no position; the pointer is where the press happened.
    QPointer<X11GlobalClickMonitor> self(this);
    const QPoint position = QCursor::pos();
    QMetaObject::invokeMethod(
        this,
        [self, position] {
            if (self && self->m_running)
                Q_EMIT self->pressed(position);
        },
        Qt::QueuedConnection);
    return false;
}
