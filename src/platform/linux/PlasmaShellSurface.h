#pragma once

#include <QPoint>

#include <optional>

class QWindow;

// What KWin lets a client ask of its own windows natively on Wayland, through Plasma's shell
// extension (org_kde_plasma_shell), where KWin grants it to the app. Asked once per native
// surface (the toolkit makes a new one each time the window is shown).
namespace PlasmaShellSurface {

// Keeps `window`, shown, out of the task manager and the window switcher; the extension
// has no request for the pager, and no other protocol tells a pager of a native window's
// wish. False off Wayland, where the compositor offers no such extension, or before the
// window is shown.
bool keepOutOfTaskList(QWindow *window);

// Has KWin put `window`'s top left corner at `position` (screen coordinates), or place it
// by itself with none. Kept for the window: asked at once where it is shown and asked of
// Plasma's extension already (keepOutOfTaskList()), else as that is next asked. False where
// the compositor offers no such extension or it is not asked yet.
bool askPosition(QWindow *window, std::optional<QPoint> position);

} // namespace PlasmaShellSurface
