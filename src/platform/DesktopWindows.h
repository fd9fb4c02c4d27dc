#pragma once

#include <QRect>

#include <array>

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

// Makes `window` a dock that reserves its own rectangle (screen coordinates) along the
// top of the screen, so that the window manager keeps other windows, maximised ones and
// their title-bar buttons included, clear of it. Call after the window's native handle
// exists and before it is first shown. False where the desktop has no such notion.
bool reserveAlongTop(QWindow *window, const QRect &rectangle);

// The _NET_WM_STRUT_PARTIAL values that reserve `rectangle` along the top edge of the
// X screen: left, right, top, bottom widths, then the start and end of each edge's span.
[[nodiscard]] std::array<quint32, 12> topStrut(const QRect &rectangle);

} // namespace DesktopWindows
