#include "platform/DesktopWindows.h"

#include "platform/WindowSystem.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>

bool DesktopWindows::fadesWindows()
{
    // Of the platforms Varnelo runs on, only X11 sets a window's opacity.
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

bool DesktopWindows::movesWindowsBetweenDesktops()
{
    // Only X11 has the app's windows stand on a desktop the app can name.
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

bool DesktopWindows::placesOwnWindows()
{
    return !WindowSystem::isNativeWayland();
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

QRect DesktopWindows::stripReservation(const QRect &place, const QRect &screen, const QList<TopReservation> &docks)
{
    if (firstFreeTop(screen.top(), place.height(), docks) == place.top())
        return place;
    return {QPoint(screen.left(), place.top()), QPoint(screen.right(), place.bottom())};
}

QPoint DesktopWindows::centredWithin(QSize size, const QRect &over, const QRect &screenArea)
{
    QRect place(QPoint(), size);
    place.moveCenter(over.center());
    if (screenArea.isEmpty())
        return place.topLeft();
    // Right and bottom first, so a dialog larger than the screen shows its top left.
    place.moveRight(std::min(place.right(), screenArea.right()));
    place.moveBottom(std::min(place.bottom(), screenArea.bottom()));
    place.moveLeft(std::max(place.left(), screenArea.left()));
    place.moveTop(std::max(place.top(), screenArea.top()));
    return place.topLeft();
}

void DesktopWindows::giveFocusBack(QWindow *over, const QWindow *closing)
{
    if (!over || !over->isVisible())
        return;
    // The focus still names the dialog (its loss is reported later) or is gone already;
    // another window of the app holding it was chosen by the user. A popup is no such
    // window: it goes with what opened it, and one opened by no window of the app's (the
    // list of names a dialog's field completes to, still up as Return answers the dialog)
    // is taken for the dialog's. Nor is `over` itself: the app hears of a focus move after
    // the display server makes it, so on a busy machine the focus may still name `over`
    // while the server has given the keyboard to the dialog; asking for it again costs
    // nothing where it has it.
    const QWindow *focus = QGuiApplication::focusWindow();
    if (focus && focus->type() == Qt::Popup)
        focus = focus->transientParent();
    if (focus && focus != closing && focus != over && focus->isVisible())
        return;
    over->requestActivate();
}

QPoint DesktopWindows::dialogPosition(QSize size, const QWindow *over)
{
    const QRect window = over && over->isVisible() ? over->geometry() : QRect();
    QScreen *screen = QGuiApplication::screenAt(window.isEmpty() ? QCursor::pos() : window.center());
    if (!screen && over)
        screen = over->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    return centredWithin(size, window.isEmpty() ? area : window, area);
}

QPoint DesktopWindows::placedInRoom(QSize size, const QRect &over, const QRect &room, const QRect &screenArea)
{
    const QRect within = room.isEmpty() ? over : room;
    QRect place(QPoint(), size);
    place.moveCenter(within.center());
    place.moveTop(std::max(place.top(), within.top()));
    if (screenArea.isEmpty())
        return place.topLeft();
    place.moveRight(std::min(place.right(), screenArea.right()));
    place.moveLeft(std::max(place.left(), screenArea.left()));
    if (place.bottom() <= screenArea.bottom())
        return place.topLeft();
    if (over.top() - size.height() >= screenArea.top()) {
        place.moveBottom(over.top() - 1);
        return place.topLeft();
    }
    place.moveBottom(screenArea.bottom());
    place.moveTop(std::max(place.top(), screenArea.top()));
    return place.topLeft();
}
