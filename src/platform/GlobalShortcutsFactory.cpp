/*
 * Prefers the desktop's key grabs; where X11GlobalShortcuts::create gives none, shortcuts are only
 * stored, through StoredGlobalShortcuts.
 */
#include "platform/GlobalShortcuts.h"

#include "platform/StoredGlobalShortcuts.h"
#include "platform/linux/X11GlobalShortcuts.h"

std::unique_ptr<GlobalShortcuts> makeDesktopGlobalShortcuts(Preferences &preferences)
{
    if (std::unique_ptr<GlobalShortcuts> grabs = X11GlobalShortcuts::create(preferences))
        return grabs;
    return std::make_unique<StoredGlobalShortcuts>(preferences);
}
