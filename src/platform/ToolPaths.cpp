/*
 * Resolves each external tool to an executable path. A path set through setPath wins; otherwise
 * the tool's fixed default is used. Overrides live in one process-wide hash guarded by a mutex;
 * clearPath drops one override and reset drops them all.
 */
#include "platform/ToolPaths.h"

#include <QHash>
#include <QMutex>

namespace {

QString defaultPath(ToolPaths::Tool tool)
{
    using Tool = ToolPaths::Tool;
    // Each enumerator returns from its own case; a value outside the enum reaches Q_UNREACHABLE.
    switch (tool) {
    case Tool::Osascript:
        return QStringLiteral("/usr/bin/osascript");
    case Tool::Defaults:
        return QStringLiteral("/usr/bin/defaults");
    case Tool::Killall:
        return QStringLiteral("/usr/bin/killall");
    case Tool::Shortcuts:
        return QStringLiteral("/usr/bin/shortcuts");
    case Tool::Open:
        return QStringLiteral("/usr/bin/open");
    case Tool::Route:
        return QStringLiteral("/sbin/route");
    case Tool::Ipconfig:
        return QStringLiteral("/usr/sbin/ipconfig");
    case Tool::Networksetup:
        return QStringLiteral("/usr/sbin/networksetup");
#ifdef Q_OS_MACOS
    // lsof is under /usr/sbin on macOS and under /usr/bin elsewhere; both branches keep a case for
    // Lsof, so the switch covers it on every platform.
    case Tool::Lsof:
        return QStringLiteral("/usr/sbin/lsof");
#else
    case Tool::Lsof:
        return QStringLiteral("/usr/bin/lsof");
#endif
    case Tool::Kill:
        return QStringLiteral("/bin/kill");
    case Tool::Gsettings:
        return QStringLiteral("/usr/bin/gsettings");
    case Tool::Gio:
        return QStringLiteral("/usr/bin/gio");
    case Tool::Nmcli:
        return QStringLiteral("/usr/bin/nmcli");
    case Tool::Ip:
        return QStringLiteral("/usr/bin/ip");
    case Tool::Pkexec:
        return QStringLiteral("/usr/bin/pkexec");
    case Tool::XdgOpen:
        return QStringLiteral("/usr/bin/xdg-open");
    case Tool::XdgEmail:
        return QStringLiteral("/usr/bin/xdg-email");
    case Tool::XdgScreensaver:
        return QStringLiteral("/usr/bin/xdg-screensaver");
    case Tool::Xset:
        return QStringLiteral("/usr/bin/xset");
    case Tool::Pactl:
        return QStringLiteral("/usr/bin/pactl");
    case Tool::GnomeControlCenter:
        return QStringLiteral("/usr/bin/gnome-control-center");
    case Tool::PlasmaApplyColorscheme:
        return QStringLiteral("/usr/bin/plasma-apply-colorscheme");
    case Tool::Kwriteconfig5:
        return QStringLiteral("/usr/bin/kwriteconfig5");
    case Tool::Systemsettings:
        return QStringLiteral("/usr/bin/systemsettings");
    case Tool::Kcmshell5:
        return QStringLiteral("/usr/bin/kcmshell5");
    }
    Q_UNREACHABLE();
    // Follows Q_UNREACHABLE so the function still returns a value where that macro does not end
    // control flow.
    return {};
}

// Runs may start from worker threads, so overrides are guarded.
QMutex s_mutex;
QHash<ToolPaths::Tool, QString> s_overrides;

} // namespace

QString ToolPaths::path(Tool tool)
{
    QMutexLocker lock(&s_mutex);
    const auto it = s_overrides.constFind(tool);
    // An override, even an empty string, replaces the default; only clearPath or reset bring the
    // default back.
    return it != s_overrides.cend() ? *it : defaultPath(tool);
}

void ToolPaths::setPath(Tool tool, const QString &path)
{
    QMutexLocker lock(&s_mutex);
    // insert replaces any earlier override for the same tool, so the last setPath wins.
    s_overrides.insert(tool, path);
}

void ToolPaths::clearPath(Tool tool)
{
    QMutexLocker lock(&s_mutex);
    s_overrides.remove(tool);
}

void ToolPaths::reset()
{
    QMutexLocker lock(&s_mutex);
    s_overrides.clear();
}
