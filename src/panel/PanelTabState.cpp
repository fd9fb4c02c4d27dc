/*
 * Derives the tab list and the shown tab from the preferences each time it is asked. Controls is
 * always present and always first.
 */
#include "panel/PanelTabState.h"

#include "platform/Preferences.h"

QList<PanelTab> PanelTabState::enabledTabs(const Preferences &preferences)
{
    QList<PanelTab> tabs{PanelTab::controls};
    // A missing or non-Boolean key enables the tab, so only a stored false removes it.
    if (preferences.boolValue(codesEnabledKey).value_or(true))
        tabs.append(PanelTab::codes);
    if (preferences.boolValue(usageEnabledKey).value_or(true))
        tabs.append(PanelTab::usage);
    return tabs;
}

bool PanelTabState::showsPicker(const Preferences &preferences)
{
    return enabledTabs(preferences).size() > 1;
}

PanelTab PanelTabState::effectiveTab(const std::optional<QString> &stored, const QList<PanelTab> &enabled)
{
    if (!stored)
        return PanelTab::controls;
    const std::optional<PanelTab> tab = PanelTabs::fromRawValue(*stored);
    // For example, a stored "usage" while usage.tabEnabled is false falls back to controls.
    if (!tab || !enabled.contains(*tab))
        return PanelTab::controls;
    return *tab;
}
