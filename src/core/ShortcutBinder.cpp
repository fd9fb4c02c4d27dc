/*
 * Registers one key-up handler per switch, named switch.<stored value>, and records in a
 * process-wide flag that binding has happened.
 */
#include "core/ShortcutBinder.h"

#include "core/SwitchStore.h"

#include <QPointer>

namespace {

bool &boundFlag()
{
    static bool bound = false;
    return bound;
}

} // namespace

bool ShortcutBinder::isBound()
{
    return boundFlag();
}

QString ShortcutBinder::shortcutName(SwitchID id)
{
    return QStringLiteral("switch.") + SwitchIDs::rawValue(id);
}

void ShortcutBinder::bindAll(SwitchStore &store, GlobalShortcuts &shortcuts)
{
    shortcuts.removeAllHandlers();
    boundFlag() = true;
    // Held as a QPointer, so a handler that fires after the store is gone does nothing.
    const QPointer<SwitchStore> weakStore(&store);
    for (SwitchID id : SwitchIDs::allCases) {
        shortcuts.onKeyUp(shortcutName(id), [weakStore, id] {
            if (weakStore)
                weakStore->toggle(id);
        });
    }
}
