#include "platform/GlobalShortcuts.h"

#include "platform/linux/X11GlobalShortcuts.h"

std::unique_ptr<GlobalShortcuts> makeDesktopGlobalShortcuts(Preferences &preferences)
{
    return X11GlobalShortcuts::create(preferences);
}
