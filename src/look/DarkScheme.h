#pragma once

#include <QPalette>

class QQuickWindow;

// The dark scheme every Varnelo window is drawn in, whatever the desktop's appearance,
// as one palette: the stock controls a window shows (fields, buttons, menus, dialogs,
// tooltips) and the widget menus take their colours from it, so none of them comes up
// in the light default on the dark views.
class DarkScheme
{
public:
    [[nodiscard]] static QPalette palette();

    // Gives the window the scheme: every control, popup and tooltip inside it inherits
    // the window's palette. Set before the window's content is loaded.
    static void apply(QQuickWindow *window);

    // Gives the whole application the scheme, for the windows nobody hands it to: the
    // toolkit's own file dialogs (where the desktop offers no file chooser of its own)
    // and the questions they ask take the application's palette.
    static void applyToApplication();
};
