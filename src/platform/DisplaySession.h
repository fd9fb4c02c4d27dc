#pragma once

#include <QString>

#include <optional>

// Which display server the session runs and which Qt platform plugin Varnelo uses on it.
namespace DisplaySession {

// The variables that decide it, as the process found them.
struct Environment {
    QString sessionType;    // XDG_SESSION_TYPE
    QString display;        // DISPLAY
    QString waylandDisplay; // WAYLAND_DISPLAY
    QString qpaPlatform;    // QT_QPA_PLATFORM

    [[nodiscard]] static Environment current();
};

// Whether the session is a Wayland one, whichever plugin this process runs on: under
// Xwayland too, the compositor hands keys to the focused client only.
[[nodiscard]] bool isWayland(const Environment &environment);

// The platform plugin to ask Qt for; none leaves the choice to Qt (or to the user's
// QT_QPA_PLATFORM). A Wayland session with an X server runs on xcb through Xwayland:
// there the strip, the panel under it, the menus and the clicks elsewhere can be
// placed and seen, which Wayland gives no client.
[[nodiscard]] std::optional<QString> preferredPlatform(const Environment &environment);

// Sets QT_QPA_PLATFORM to the preferred plugin. Before the application object exists.
void applyPreferredPlatform();

} // namespace DisplaySession
