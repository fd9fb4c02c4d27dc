#include "platform/DesktopWindows.h"

#include <QGuiApplication>

#include <algorithm>

namespace {

bool runsOnWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace

bool DesktopWindows::fadesWindows()
{
    // Of the platforms Varnelo runs on, only X11 sets a window's opacity.
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

bool DesktopWindows::placesOwnWindows()
{
    return !runsOnWayland();
}

std::array<quint32, 12> DesktopWindows::topStrut(const QRect &rectangle)
{
    // Widths are measured from the edges of the whole X screen; only the top one is used,
    // reaching down to the rectangle's bottom, over the rectangle's own columns.
    std::array<quint32, 12> values{};
    values[2] = quint32(std::max(0, rectangle.top() + rectangle.height()));
    values[8] = quint32(std::max(0, rectangle.left()));
    values[9] = quint32(std::max(0, rectangle.left() + rectangle.width() - 1));
    return values;
}
