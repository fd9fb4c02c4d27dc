/*
 * Maps each MenuBarIcon to its stored value, title and symbol name through one table indexed by
 * the enum's number, and maps a stored value back by searching allCases in order.
 */
#include "core/MenuBarIcon.h"

namespace {

struct IconFacts {
    const char *rawValue;
    const char *title;
    const char *symbolName;
};

// Indexed by the enumeration's value.
constexpr std::array<IconFacts, 6> kFacts = {{
    {"switches", "Switches", "slider.horizontal.2.square"},
    {"power", "Power", "togglepower"},
    {"sliders", "Sliders", "slider.horizontal.3"},
    {"bolt", "Bolt", "bolt.fill"},
    // Stored as "command" from when it showed the Command key; this desktop has none.
    {"command", "Keyboard", "keyboard"},
    {"sparkles", "Sparkles", "sparkles"},
}};

const IconFacts &facts(MenuBarIcon icon)
{
    // Row order must match the enum's declaration order: switches is row 0 and sparkles row 5.
    return kFacts[static_cast<size_t>(icon)];
}

} // namespace

QString MenuBarIcons::rawValue(MenuBarIcon icon)
{
    // Built from the Latin-1 literal on each call.
    return QString::fromLatin1(facts(icon).rawValue);
}

std::optional<MenuBarIcon> MenuBarIcons::fromRawValue(const QString &rawValue)
{
    for (MenuBarIcon icon : allCases) {
        if (rawValue == QLatin1String(facts(icon).rawValue))
            return icon;
    }
    return std::nullopt;
}

MenuBarIcon MenuBarIcons::fromStoredValue(const std::optional<QString> &storedValue)
{
    // Missing text and text matching no row, such as an unknown stored value, both give switches.
    if (!storedValue)
        return MenuBarIcon::switches;
    return fromRawValue(*storedValue).value_or(MenuBarIcon::switches);
}

QString MenuBarIcons::title(MenuBarIcon icon)
{
    return QString::fromLatin1(facts(icon).title);
}

QString MenuBarIcons::symbolName(MenuBarIcon icon)
{
    return QString::fromLatin1(facts(icon).symbolName);
}
