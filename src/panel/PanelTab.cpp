/*
 * Converts between the panel tabs, their stored strings and their picker labels. fromRawValue
 * compares against rawValue for each case, so the two mappings cannot drift apart.
 */
#include "panel/PanelTab.h"

const QList<PanelTab> &PanelTabs::allCases()
{
    // Built once, on the first call; its order is the picker's order.
    static const QList<PanelTab> tabs{PanelTab::controls, PanelTab::codes, PanelTab::usage};
    return tabs;
}

QString PanelTabs::rawValue(PanelTab tab)
{
    switch (tab) {
    case PanelTab::controls:
        return QStringLiteral("controls");
    case PanelTab::codes:
        return QStringLiteral("codes");
    case PanelTab::usage:
        return QStringLiteral("usage");
    }
    // Reached only with a value outside the enum; the empty string maps back to no tab in
    // fromRawValue.
    return {};
}

std::optional<PanelTab> PanelTabs::fromRawValue(const QString &rawValue)
{
    for (PanelTab tab : allCases()) {
        if (PanelTabs::rawValue(tab) == rawValue)
            return tab;
    }
    return std::nullopt;
}

QString PanelTabs::title(PanelTab tab)
{
    switch (tab) {
    case PanelTab::controls:
        return QStringLiteral("Controls");
    case PanelTab::codes:
        return QStringLiteral("Codes");
    case PanelTab::usage:
        return QStringLiteral("Usage");
    }
    return {};
}
