#pragma once

#include "core/SwitchConfig.h"

#include <QByteArray>
#include <QList>

#include <optional>

// Pure functions between the persisted tile list and the current set of switches.
// Neither logs nor writes: the store decides both.
namespace SwitchConfigReconciler {

// Reads a saved list: a JSON array of objects, each with a string "id" and a boolean
// "isEnabled" (other members ignored). Any deviation fails the whole list (none).
// Ids that name no current switch are dropped; an empty result is still a list.
[[nodiscard]] std::optional<QList<SwitchConfig>> decodeSavedConfigs(const QByteArray &data);

// The persisted form: a JSON array of objects with exactly "id" and "isEnabled".
[[nodiscard]] QByteArray encodeConfigs(const QList<SwitchConfig> &configs);

// Merges a saved list with the canonical list. Nothing saved gives the first-run
// layout (only defaultEnabled shown). Otherwise the saved order and flags win, and
// each canonical switch the list does not name is appended in canonical order,
// shown, except Deploys, which a user has to turn on deliberately.
[[nodiscard]] QList<SwitchConfig> reconcile(const QList<SwitchConfig> &saved, const QList<SwitchID> &canonical,
                                            const QList<SwitchID> &defaultEnabled);

} // namespace SwitchConfigReconciler
