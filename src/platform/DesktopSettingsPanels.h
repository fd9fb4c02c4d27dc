#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The pages of the running desktop's own settings application that a set-up step opens:
// GNOME's Settings, or KDE Plasma's System Settings (or its module viewer, kcmshell5).
namespace DesktopSettingsPanels {

enum class Panel {
    // Which applications may use the camera.
    camera,
    // Notifications and their Do Not Disturb.
    notifications,
};

struct Command {
    QString program;
    QStringList arguments;
};

// What opens `panel` on this desktop; none where the desktop has no such page or its
// settings application isn't installed.
[[nodiscard]] std::optional<Command> command(Panel panel);
// Starts that command as the user's own (as ProcessRunner::launchForTheUser starts it: its
// output on /dev/null, a session of its own); empty where there is none, so no button
// offers it.
[[nodiscard]] std::function<void()> opener(Panel panel);

} // namespace DesktopSettingsPanels
