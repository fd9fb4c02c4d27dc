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

int DesktopWindows::firstFreeTop(int screenTop, int height, QList<TopReservation> reservations)
{
    std::sort(reservations.begin(), reservations.end(),
              [](const TopReservation &a, const TopReservation &b) { return a.top < b.top; });
    int top = screenTop;
    // Sorted by their tops, each band either lies wholly below the candidate rows (and so
    // does every later one's top) or pushes the candidate below itself.
    for (const TopReservation &band : std::as_const(reservations)) {
        if (band.top >= top + height)
            break;
        if (band.bottom > top)
            top = band.bottom;
    }
    return top;
}
