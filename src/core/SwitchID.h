#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

#include <array>
#include <optional>

// The fifteen switches in canonical order: the first-run tile order, the order in
// which switches are built and shortcuts bound, and the order in which a switch
// missing from a saved layout is appended.
enum class SwitchID {
    hideDesktopIcons,
    darkMode,
    mirror,
    cleanMac,
    pomodoro,
    localhostTracker,
    keepAwake,
    screenSaver,
    nightShift,
    trueTone,
    muteMicrophone,
    doNotDisturb,
    stageManager,
    emptyTrash,
    deploys,
};

namespace SwitchIDs {

inline constexpr std::array<SwitchID, 15> allCases = {
    SwitchID::hideDesktopIcons, SwitchID::darkMode,         SwitchID::mirror,         SwitchID::cleanMac,
    SwitchID::pomodoro,         SwitchID::localhostTracker, SwitchID::keepAwake,      SwitchID::screenSaver,
    SwitchID::nightShift,       SwitchID::trueTone,         SwitchID::muteMicrophone, SwitchID::doNotDisturb,
    SwitchID::stageManager,     SwitchID::emptyTrash,       SwitchID::deploys,
};

// The stored value: persisted in "switchConfigs.v1" and used in shortcut names.
[[nodiscard]] QString rawValue(SwitchID id);
// Exactly the fifteen stored values, compared case-sensitively.
[[nodiscard]] std::optional<SwitchID> fromRawValue(const QString &rawValue);
[[nodiscard]] QString title(SwitchID id);
// The symbol name, resolved to an icon by the views' icon table.
[[nodiscard]] QString systemImage(SwitchID id);
// The switches shown on a first run: positions 1 to 7 of the canonical order.
[[nodiscard]] QList<SwitchID> starters();
[[nodiscard]] bool isStarter(SwitchID id);

} // namespace SwitchIDs

Q_DECLARE_METATYPE(SwitchID)

// A tap flips a toggle switch; it always asks an action switch for on.
enum class SwitchKind { toggle, action };
