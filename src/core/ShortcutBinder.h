#pragma once

#include "core/SwitchID.h"
#include "platform/GlobalShortcuts.h"

class SwitchStore;

// Connects one global shortcut per switch to the switch store.
namespace ShortcutBinder {

// False at launch, true from the first bindAll for the rest of the run. The shortcut
// settings re-bind after a change only when this is true.
[[nodiscard]] bool isBound();

// "switch." followed by the switch's stored value.
[[nodiscard]] QString shortcutName(SwitchID id);

// Replaces every key-up handler with one per switch, in canonical order, so binding
// again never doubles a handler. A handler holds the store weakly and toggles its
// switch while the store exists.
void bindAll(SwitchStore &store, GlobalShortcuts &shortcuts);

} // namespace ShortcutBinder
