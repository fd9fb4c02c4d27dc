/*
 * Looks up each switch's stored name, display title and symbol name in one table indexed by the
 * enumeration's integer value, so the table rows must stay in the enumeration's order and count.
 * The stored names are what saved layouts and shortcut names hold, and fromRawValue reverses that
 * lookup. The starter helpers work on canonical positions rather than on the table.
 */
#include "core/SwitchID.h"

namespace {

// The display's warm-colour setting goes by the desktop's own name for it.
#ifdef Q_OS_MACOS
constexpr const char *kNightTitle = "Night Shift";
#else
constexpr const char *kNightTitle = "Night Light";
#endif

struct SwitchFacts {
    const char *rawValue;
    const char *title;
    const char *systemImage;
};

// Indexed by the enumeration's value, which is its canonical position.
constexpr std::array<SwitchFacts, 15> kFacts = {{
    {"hideDesktopIcons", "Hide Desktop Icons", "square.grid.3x3"},
    {"darkMode", "Dark Mode", "moon.stars.fill"},
    {"mirror", "Mirror", "person.crop.square"},
    {"cleanMac", "Clean Screen", "keyboard"},
    {"pomodoro", "Pomodoro", "timer"},
    {"localhostTracker", "Localhost", "network"},
    {"keepAwake", "Keep Awake", "cup.and.saucer.fill"},
    {"screenSaver", "Screen Saver", "sparkles.tv"},
    {"nightShift", kNightTitle, "lamp.desk.fill"},
    {"trueTone", "True Tone", "sun.max.fill"},
    {"muteMicrophone", "Mute Microphone", "mic.slash.fill"},
    {"doNotDisturb", "Do Not Disturb", "moon.fill"},
    {"stageManager", "Stage Manager", "squares.leading.rectangle"},
    {"emptyTrash", "Empty Trash", "trash.fill"},
    // Stored under its original name so layouts and shortcuts saved before the rename keep working.
    {"coolifyDeploys", "Deploys", "shippingbox.fill"},
}};

const SwitchFacts &facts(SwitchID id)
{
    // Each of the fifteen enumerators, 0 to 14, has a row, so every SwitchID value indexes one.
    return kFacts[static_cast<size_t>(id)];
}

} // namespace

QString SwitchIDs::rawValue(SwitchID id)
{
    return QString::fromLatin1(facts(id).rawValue);
}

std::optional<SwitchID> SwitchIDs::fromRawValue(const QString &rawValue)
{
    // A linear scan of the fifteen stored names. A name that matches none gives none, which is how
    // decodeSavedConfigs drops switches that no longer exist.
    for (SwitchID id : allCases) {
        if (rawValue == QLatin1String(facts(id).rawValue))
            return id;
    }
    return std::nullopt;
}

QString SwitchIDs::title(SwitchID id)
{
    return QString::fromLatin1(facts(id).title);
}

QString SwitchIDs::systemImage(SwitchID id)
{
    return QString::fromLatin1(facts(id).systemImage);
}

QList<SwitchID> SwitchIDs::starters()
{
    QList<SwitchID> result;
    // Positions 1 to 7 are darkMode through screenSaver; hideDesktopIcons at 0 and everything from
    // nightShift on are left out.
    for (size_t position = 1; position <= 7; ++position)
        result.append(allCases[position]);
    return result;
}

bool SwitchIDs::isStarter(SwitchID id)
{
    const auto position = static_cast<size_t>(id);
    // Must agree with starters(): the same closed range 1 to 7, so keepAwake at 6 is a starter and
    // nightShift at 8 is not.
    return position >= 1 && position <= 7;
}
