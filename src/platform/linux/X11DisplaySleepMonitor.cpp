#include "platform/linux/X11DisplaySleepMonitor.h"

#include <QGuiApplication>

#include <xcb/dpms.h>
#include <xcb/xcb.h>

#include <cstdlib>

std::unique_ptr<X11DisplaySleepMonitor> X11DisplaySleepMonitor::create(std::chrono::milliseconds interval)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return nullptr;
    xcb_connection_t *connection = x11->connection();
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection, &xcb_dpms_id);
    if (!extension || !extension->present)
        return nullptr;
    // The toolkit's connection lives as long as the application, which outlives the monitor.
    auto probe = [connection] {
        xcb_dpms_info_reply_t *info = xcb_dpms_info_reply(connection, xcb_dpms_info(connection), nullptr);
        if (!info)
            return false;
        // With DPMS disabled the server keeps the displays on, whatever level it reports.
        const bool asleep = info->state && info->power_level != XCB_DPMS_DPMS_MODE_ON;
        std::free(info);
        return asleep;
    };
    return std::make_unique<X11DisplaySleepMonitor>(std::move(probe), interval);
}

X11DisplaySleepMonitor::X11DisplaySleepMonitor(Probe displaysAsleep, std::chrono::milliseconds interval,
                                               QObject *parent)
    : DisplaySleepMonitor(parent)
    , m_probe(std::move(displaysAsleep))
{
    m_timer.setInterval(interval);
    connect(&m_timer, &QTimer::timeout, this, &X11DisplaySleepMonitor::poll);
}

void X11DisplaySleepMonitor::start()
{
    if (m_timer.isActive())
        return;
    // Displays already asleep when watching starts were not seen going to sleep; the
    // next time they do is.
    m_asleep = m_probe();
    m_timer.start();
}

void X11DisplaySleepMonitor::stop()
{
    m_timer.stop();
}

void X11DisplaySleepMonitor::poll()
{
    const bool asleep = m_probe();
    const bool fellAsleep = asleep && !m_asleep;
    m_asleep = asleep;
    if (fellAsleep)
        Q_EMIT displaysAsleep();
}
