#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <array>
#include <optional>

// The settings window's tabs in sidebar order. Stored under "settings.selectedTab" by
// their stored value; the Switches tab keeps the stored value "customize".
enum class SettingsTab {
    general,
    customize,
    shortcuts,
    deploys,
    codes,
    usage,
    about,
};

namespace SettingsTabs {

inline const QString preferenceKey = QStringLiteral("settings.selectedTab");

inline constexpr std::array<SettingsTab, 7> allCases = {
    SettingsTab::general, SettingsTab::customize, SettingsTab::shortcuts, SettingsTab::deploys,
    SettingsTab::codes,   SettingsTab::usage,     SettingsTab::about,
};

[[nodiscard]] QString rawValue(SettingsTab tab);
// Exactly the seven stored values, compared case-sensitively.
[[nodiscard]] std::optional<SettingsTab> fromRawValue(const QString &rawValue);
[[nodiscard]] QString title(SettingsTab tab);
// The symbol name, resolved to an icon by the views' icon table.
[[nodiscard]] QString systemImage(SettingsTab tab);
[[nodiscard]] QColor badgeColor(SettingsTab tab);

// Whether this build has the tab's page. The sidebar lists only these, and a stored tab
// without a page shows General, as an unknown one does.
[[nodiscard]] bool hasPage(SettingsTab tab);
// The tabs with a page, in sidebar order.
[[nodiscard]] QList<SettingsTab> listed();

// The tab a stored string shows: its tab when that has a page, otherwise General.
[[nodiscard]] SettingsTab shownFor(const QString &rawValue);

} // namespace SettingsTabs
