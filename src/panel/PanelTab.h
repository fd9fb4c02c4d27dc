#pragma once

#include <QList>
#include <QString>

#include <optional>

// The panel's tabs, in picker order. Stored in the preferences by their stored value.
enum class PanelTab { controls, codes, usage };

namespace PanelTabs {

// Every tab, in declaration (and picker) order.
[[nodiscard]] const QList<PanelTab> &allCases();
[[nodiscard]] QString rawValue(PanelTab tab);
// Exactly "controls", "codes" or "usage" (case-sensitive); anything else is no tab.
[[nodiscard]] std::optional<PanelTab> fromRawValue(const QString &rawValue);
// The picker's label.
[[nodiscard]] QString title(PanelTab tab);

} // namespace PanelTabs
