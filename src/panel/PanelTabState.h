#pragma once

#include "panel/PanelTab.h"

#include <QList>
#include <QString>

#include <optional>

class Preferences;

// Which tabs the panel offers and which one it shows. Holds nothing: every answer is
// read from the preferences at the moment it is asked.
class PanelTabState
{
public:
    static inline const QString selectedTabKey = QStringLiteral("panel.selectedTab");
    static inline const QString codesEnabledKey = QStringLiteral("codes.tabEnabled");
    static inline const QString usageEnabledKey = QStringLiteral("usage.tabEnabled");

    // Controls, then Codes and Usage when their keys allow. A missing key, or one that
    // holds anything but a Boolean, counts as enabled.
    [[nodiscard]] static QList<PanelTab> enabledTabs(const Preferences &preferences);
    // Whether the picker row is drawn: more than one tab is enabled.
    [[nodiscard]] static bool showsPicker(const Preferences &preferences);
    // The stored tab when it is a tab name and enabled; Controls otherwise.
    [[nodiscard]] static PanelTab effectiveTab(const std::optional<QString> &stored, const QList<PanelTab> &enabled);
};
