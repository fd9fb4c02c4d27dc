#pragma once

class QWindow;

// What KWin lets a client ask of its own windows natively on Wayland, through Plasma's shell
// extension (org_kde_plasma_shell), where KWin grants it to the app.
namespace PlasmaShellSurface {

// Keeps `window`, shown, out of the task manager, the pager and the window switcher. Asked
// once per native surface (the toolkit makes a new one each time the window is shown). False
// off Wayland, where the compositor offers no such extension, or before the window is shown.
bool keepOutOfTaskList(QWindow *window);

} // namespace PlasmaShellSurface
