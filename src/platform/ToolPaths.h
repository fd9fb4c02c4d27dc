#pragma once

#include <QString>

// The one place that names every external tool the system runs. Paths are
// absolute: tools are never looked up in a search path. Tests point a tool at a
// fake executable with setPath() and undo it with reset().
class ToolPaths
{
public:
    enum class Tool {
        // macOS command-line tools, used by the command-running implementations.
        Osascript,
        Defaults,
        Killall,
        Shortcuts,
        Open,
        Route,
        Ipconfig,
        Networksetup,
        // Tools present on both platforms.
        Lsof,
        Kill,
        // Linux desktop tools.
        Gsettings,
        Gio,
        Nmcli,
        Ip,
        Pkexec,
        XdgOpen,
        XdgEmail,
        XdgScreensaver,
        Xset,
        Pactl,
        GnomeControlCenter,
        // KDE Plasma's tools.
        PlasmaApplyColorscheme,
        Kwriteconfig5,
        Systemsettings,
        Kcmshell5,
    };

    [[nodiscard]] static QString path(Tool tool);
    static void setPath(Tool tool, const QString &path);
    // Undoes setPath() for one tool.
    static void clearPath(Tool tool);
    static void reset();
};
