#include "platform/DesktopWindows.h"

#include <algorithm>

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
