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
// two strips tell each other from the desktop's panels. An empty rectangle reserves
// nothing, and takes back what was reserved before. Call after the window's native handle
// exists and before it is first shown. False where the desktop has no such notion.
bool reserveAlongTop(QWindow *window, const QRect &rectangle);

// Has `window` stand on every virtual desktop, so a switch to another desktop leaves it
// in view. Call each time before the window is shown, as a window manager forgets it when
// the window is hidden, and again once it is shown, for a window manager that places the
// window on one desktop all the same. False where the desktop has no such notion.
bool standOnEveryDesktop(QWindow *window);

// Keeps `window`, the strip or the panel that opens from it, out of the desktop's task
// list, pager and window switcher, as a tray icon's windows are: through the window
// manager's states on X11, through Plasma's shell extension on KWin natively. Call each
// time before the window is shown, as a window manager forgets it when the window is
// hidden, and again once it is shown (a Wayland compositor hears it for each new surface,
// which exists only then). False where the desktop offers no way (GNOME natively).
bool keepOutOfTaskList(QWindow *window);

// Asks the compositor to put `window`, which it places itself (placesOwnWindows() false),
// with its top left corner at `position` (screen coordinates), or to place it by itself
// with none. Kept for each time the window is shown; call keepOutOfTaskList() once it is
// shown, which asks it of the new surface. KWin takes it natively, through Plasma's shell
// extension where it grants that to the app. False where the desktop offers no way, and
// where the app places its windows itself (setGeometry() does there).
bool askPosition(QWindow *window, std::optional<QPoint> position);

// What a window of the app that belongs to none of its other windows is to the window
// manager.
enum class StandingKind { dialog, utility };

// Has `window`, which belongs to no other window of the app, be a `kind` window to the
// window manager without being made transient for a window the user never sees: the
// toolkit makes a dialog or a utility window without a parent transient for a hidden window
// of its own, which a window manager rejects. Call before the window is first shown. Does
// nothing where the desktop has no such notion.
void standAlone(QWindow *window, StandingKind kind);

// Whether `window` stands on a virtual desktop other than the one the user is on, as the
// window manager says: shown, as far as the app knows, yet out of the user's sight. False
// where it stands on every desktop, or where the desktop has no such notion.
[[nodiscard]] bool standsOnAnotherDesktop(QWindow *window);

// Whether the app can move its own window to the virtual desktop the user is on
// (bringToUsersDesktop()). A Wayland compositor lets no client do so: there a window shown
// anew is a new window, which the compositor opens where the user is.
[[nodiscard]] bool movesWindowsBetweenDesktops();

// Moves `window`, shown on a virtual desktop other than the one the user is on, to the
// user's, through the window manager, without withdrawing it: a window hidden and shown
// again is a new window to the window manager, which places it, desktop included, by rules
// of its own, and activating a window on another desktop takes the user there. Activate it
// afterwards to have it in front. False where it already stands where the user is (or on
// every desktop), or the desktop has no such notion.
bool bringToUsersDesktop(QWindow *window);

// Has `window`, one of the app's own that does not take the keyboard focus by itself (it
// stands in for a tray icon), take it after all, for as long as a menu of its own is open:
// a compositor hands an X client's menu the keys, and tells it of a click elsewhere, only
// while a window of that client is the active one. `userTime` is the X server time of the
// click that asked for the menu, so the window manager sees a fresh request of the user.
// Given back by holdFocus(window, false, 0). False where the desktop has no such notion.
bool holdFocus(QWindow *window, bool hold, quint32 userTime);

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

// What a status strip standing at `place` reserves along the top of `screen`. A
// reservation reaches from the screen's top edge down to the strip. Where the strip
// stands at that edge, or right under the bands of `docks` (the other docks over its
// columns) that reach down to it, it takes the strip's own columns, which costs other
// windows only the rows the strip stands in. Under a bar that is no such dock (one the
// compositor draws itself), a reservation over the strip's columns alone would reach up
// over that bar, and a window manager that keeps the largest free rectangle would make
// those columns a strip the whole height of the screen; there it takes the rows down to
// the strip's bottom across the whole width instead, so a maximised window's title bar
// and its buttons lie below the strip rather than under it.
[[nodiscard]] QRect stripReservation(const QRect &place, const QRect &screen, const QList<TopReservation> &docks);

// Where the desktop's own top-level window that holds `point` lies on the screen (a bar,
// a dock, the tray an icon is embedded in); none where there is none, or the desktop has
// no such notion.
[[nodiscard]] std::optional<QRect> holdingWindow(QPoint point);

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
// dialog, hidden now) has gone, where nothing else of the app took the focus meanwhile (a
// popup still up counts as the window it belongs to, the dialog where it belongs to none). A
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
