#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <array>
#include <functional>
#include <limits>
#include <optional>

class QColor;
class QObject;
class QWindow;

// What the desktop does with the app's own windows.
namespace DesktopWindows {

// Whether a compositor blends translucent windows with what lies under them. Where none
// does (a bare X server, a window manager without compositing), a transparent pixel
// shows as black, so a window must not leave any part of itself transparent.
[[nodiscard]] bool blendsTranslucentWindows();

// Whether a window's opacity can be changed, for fades. Wayland has no way to.
[[nodiscard]] bool fadesWindows();

// Whether windows go where the app puts them. A Wayland compositor places every
// toplevel window itself; only a popup it places relative to its parent window.
[[nodiscard]] bool placesOwnWindows();

// Has the desktop fill any part of `window` it shows before the app has drawn it, such as
// the strip a growing window gains, with `colour` (its alpha honoured where the window has
// an alpha channel), instead of leaving what was on screen there, which on a bare X server
// is black. Call after the window's native handle exists. False where the desktop has no
// such notion (a compositor that waits for the app's drawing needs none).
bool fillUndrawnWith(QWindow *window, const QColor &colour);

// Makes `window` a dock that reserves its own rectangle (screen coordinates) along the
// top of the screen, so that the window manager keeps other windows, maximised ones and
// their title-bar buttons included, clear of it, and marks it as a status strip, so that
// two strips tell each other from the desktop's panels. Call after the window's native
// handle exists and before it is first shown. False where the desktop has no such notion.
bool reserveAlongTop(QWindow *window, const QRect &rectangle);

// Has `window` stand on every virtual desktop, so a switch to another desktop leaves it
// in view. Call each time before the window is shown: a window manager forgets it when
// the window is hidden. False where the desktop has no such notion.
bool standOnEveryDesktop(QWindow *window);

// The _NET_WM_STRUT_PARTIAL values that reserve `rectangle` along the top edge of the
// X screen: left, right, top, bottom widths, then the start and end of each edge's span.
[[nodiscard]] std::array<quint32, 12> topStrut(const QRect &rectangle);

// A band across the top of the screen that another dock keeps for itself, in screen
// coordinates: from its window's top down to the end of its reservation.
struct TopReservation {
    int top = 0;
    int bottom = 0;
    // The dock's window, which breaks a tie between two strips at one height.
    quint32 window = 0;
    // Whether the dock is a status strip (made one by reserveAlongTop()), which places
    // itself under the others as this one does; any other dock keeps its place.
    bool strip = false;
    // The columns the band spans, from the first to the last.
    int left = 0;
    int right = std::numeric_limits<int>::max();
};

// The reservations along the top that the other mapped docks (every window but `own`)
// hold. None where the desktop has no such notion.
[[nodiscard]] std::optional<QList<TopReservation>> othersTopReservations(QWindow *own);

// The highest top, from `screenTop` down, at which `height` rows overlap none of
// `reservations`: right under the docks that are there, and back up when they go.
[[nodiscard]] int firstFreeTop(int screenTop, int height, QList<TopReservation> reservations);

// Calls `changed` (once per pass of the event loop, at most) whenever a window of the
// desktop is mapped, unmapped or destroyed, or changes its reservation, until `owner`
// is destroyed. Does nothing where the desktop has no such notion.
void watchReservations(QObject *owner, std::function<void()> changed);

// Where a dialog of `size` opens so the user sees it where they are looking: centred on
// `over` (the window it is asked from), else on the usable area of the screen the pointer
// is on, and kept whole inside the usable area of the screen under that centre. A window
// manager may still place it itself; a bare X server puts it there.
[[nodiscard]] QPoint dialogPosition(QSize size, const QWindow *over);

// Gives the focus back to `over`, the window a dialog was asked over, once `closing` (that
// dialog, hidden now) has gone, where nothing else of the app took the focus meanwhile. A
// window manager does this by itself; without one the X server hands the focus to the root
// window, where typed keys reach nothing. Does nothing where `over` is hidden or gone.
void giveFocusBack(QWindow *over, const QWindow *closing);

// The same over plain rectangles: centred on `over`, moved into `screenArea`.
[[nodiscard]] QPoint centredWithin(QSize size, const QRect &over, const QRect &screenArea);

// Where a window of `size` (its frame included) goes that is asked over the part `room` of
// the window at `over`, leaving the rest of that window in sight and in reach: centred on the
// room but never above its top, kept inside `screenArea` sideways. Where the screen leaves no
// room for it down there, it goes above the window instead, else as low as the screen allows. An empty `screenArea` is
// no screen to keep to (a compositor keeps the window on its screen itself).
[[nodiscard]] QPoint placedInRoom(QSize size, const QRect &over, const QRect &room, const QRect &screenArea);

} // namespace DesktopWindows
