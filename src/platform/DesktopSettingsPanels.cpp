#include "platform/DesktopSettingsPanels.h"

#include "platform/Logging.h"
#include "platform/ProcessRunner.h"
#include "platform/ToolPaths.h"
#include "platform/linux/LinuxDesktop.h"

#include <QFileInfo>

namespace {

// The settings application is the user's as any program opened for them: what it prints
// (System Settings fills its standard error with warnings) is not the app's to log, and
// nothing of the app's ends it.
QCoro::Task<> launch(DesktopSettingsPanels::Command command)
{
    try {
        auto running = ProcessRunner::launchForTheUser(command.program, command.arguments);
        const qint32 status = co_await std::move(running);
        if (status != 0)
            qCInfo(lcProcessRunner, "%s ended with status %d.", qUtf8Printable(QFileInfo(command.program).fileName()),
                   status);
    } catch (const ProcessRunner::LaunchError &error) {
        qCInfo(lcProcessRunner, "The desktop's settings did not open: %s", error.what());
    }
}

std::optional<DesktopSettingsPanels::Command> installed(ToolPaths::Tool tool, QStringList arguments)
{
    const QString program = ToolPaths::path(tool);
    if (!QFileInfo(program).isExecutable())
        return std::nullopt;
    return DesktopSettingsPanels::Command{program, std::move(arguments)};
}

} // namespace

std::optional<DesktopSettingsPanels::Command> DesktopSettingsPanels::command(Panel panel)
{
    using Tool = ToolPaths::Tool;
    switch (currentLinuxDesktop()) {
    case LinuxDesktop::plasma:
        switch (panel) {
        case Panel::camera:
            // Plasma 5's System Settings has no page for the camera.
            return std::nullopt;
        case Panel::notifications: {
            // System Settings opened at the page; without it, the page on its own in
            // Plasma's module viewer.
            const QStringList page{QStringLiteral("kcm_notifications")};
            std::optional<Command> found = installed(Tool::Systemsettings, page);
            if (!found)
                found = installed(Tool::Kcmshell5, page);
            return found;
        }
        }
        break;
    case LinuxDesktop::gnome:
    case LinuxDesktop::other:
        // GNOME's Settings open where they are installed, as on the desktops built on GNOME.
        switch (panel) {
        case Panel::camera:
            return installed(Tool::GnomeControlCenter, {QStringLiteral("camera")});
        case Panel::notifications:
            return installed(Tool::GnomeControlCenter, {QStringLiteral("notifications")});
        }
        break;
    }
    return std::nullopt;
}

std::function<void()> DesktopSettingsPanels::opener(Panel panel)
{
    const std::optional<Command> found = command(panel);
    if (!found)
        return {};
    return [found = *found] { launch(found); };
}
