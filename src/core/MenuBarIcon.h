#pragma once

#include <QMetaType>
#include <QString>

#include <array>
#include <optional>

// The user's choice of symbol for the status item, in picker order. Stored under
// the "menuBarIcon" preference by its stored value.
enum class MenuBarIcon {
    switches,
    power,
    sliders,
    bolt,
    command,
    sparkles,
};

namespace MenuBarIcons {

inline const QString preferenceKey = QStringLiteral("menuBarIcon");

inline constexpr std::array<MenuBarIcon, 6> allCases = {
    MenuBarIcon::switches, MenuBarIcon::power,   MenuBarIcon::sliders,
    MenuBarIcon::bolt,     MenuBarIcon::command, MenuBarIcon::sparkles,
};

// The stored value, which also identifies the choice.
[[nodiscard]] QString rawValue(MenuBarIcon icon);
[[nodiscard]] std::optional<MenuBarIcon> fromRawValue(const QString &rawValue);
// A missing or unrecognised stored value means the default choice.
[[nodiscard]] MenuBarIcon fromStoredValue(const std::optional<QString> &storedValue);
[[nodiscard]] QString title(MenuBarIcon icon);
// The system symbol name, resolved to an image through the symbol table.
[[nodiscard]] QString symbolName(MenuBarIcon icon);

} // namespace MenuBarIcons

Q_DECLARE_METATYPE(MenuBarIcon)
