/*
 * Maps each SettingsTab to its stored value, sidebar title, symbol name and badge color through
 * switches that name every enumerator, and maps a stored value back by searching allCases. Listing
 * and fallback go through hasPage, which here answers yes for every tab, so listed() returns all
 * seven in allCases order and shownFor falls back to General only for strings that match no stored
 * value.
 */
#include "settings/SettingsTab.h"

namespace SettingsTabs {

QString rawValue(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::general:
        return QStringLiteral("general");
    case SettingsTab::customize:
        return QStringLiteral("customize");
    case SettingsTab::shortcuts:
        return QStringLiteral("shortcuts");
    case SettingsTab::deploys:
        return QStringLiteral("deploys");
    case SettingsTab::codes:
        return QStringLiteral("codes");
    case SettingsTab::usage:
        return QStringLiteral("usage");
    case SettingsTab::about:
        return QStringLiteral("about");
    }
    // Every enumerator returns above, so reaching this needs a value outside the enum;
    // Q_UNREACHABLE marks that as impossible rather than returning a default.
    Q_UNREACHABLE();
}

std::optional<SettingsTab> fromRawValue(const QString &rawValue)
{
    // A linear search over the seven tabs; the round trip only holds while each tab's stored value
    // stays distinct from the others.
    for (SettingsTab tab : allCases) {
        if (SettingsTabs::rawValue(tab) == rawValue)
            return tab;
    }
    return std::nullopt;
}

QString title(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::general:
        return QStringLiteral("General");
    case SettingsTab::customize:
        return QStringLiteral("Switches");
    case SettingsTab::shortcuts:
        return QStringLiteral("Shortcuts");
    case SettingsTab::deploys:
        return QStringLiteral("Deploys");
    case SettingsTab::codes:
        return QStringLiteral("Codes");
    case SettingsTab::usage:
        return QStringLiteral("Usage");
    case SettingsTab::about:
        return QStringLiteral("About");
    }
    Q_UNREACHABLE();
}

QString systemImage(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::general:
        return QStringLiteral("gearshape.fill");
    case SettingsTab::customize:
        return QStringLiteral("square.grid.2x2.fill");
    case SettingsTab::shortcuts:
        return QStringLiteral("keyboard");
    case SettingsTab::deploys:
        return QStringLiteral("shippingbox.fill");
    case SettingsTab::codes:
        return QStringLiteral("lock.shield");
    case SettingsTab::usage:
        return QStringLiteral("gauge.with.dots.needle.67percent");
    case SettingsTab::about:
        return QStringLiteral("info.circle.fill");
    }
    Q_UNREACHABLE();
}

QColor badgeColor(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::general:
        // fromRgbF takes channels from 0 to 1, fromRgb from 0 to 255, so the two scales are mixed
        // on purpose per tab.
        return QColor::fromRgbF(0.56f, 0.56f, 0.56f);
    case SettingsTab::customize:
        return QColor::fromRgb(47, 123, 255);
    case SettingsTab::shortcuts:
        return QColor::fromRgbF(0.64f, 0.35f, 1.0f);
    case SettingsTab::deploys:
        return QColor::fromRgbF(0.42f, 0.29f, 0.85f);
    case SettingsTab::codes:
        return QColor::fromRgbF(0.2f, 0.62f, 0.4f);
    case SettingsTab::usage:
        return QColor::fromRgbF(0.85f, 0.47f, 0.34f);
    case SettingsTab::about:
        return QColor::fromRgbF(0.91f, 0.6f, 0.13f);
    }
    Q_UNREACHABLE();
}

bool hasPage(SettingsTab)
{
    return true;
}

QList<SettingsTab> listed()
{
    QList<SettingsTab> tabs;
    // Filtering in allCases order keeps the sidebar order equal to the enum order.
    for (SettingsTab tab : allCases) {
        if (hasPage(tab))
            tabs.append(tab);
    }
    return tabs;
}

SettingsTab shownFor(const QString &rawValue)
{
    const std::optional<SettingsTab> tab = fromRawValue(rawValue);
    // "customize" gives the Switches tab; "Customize" or an empty string gives General, since the
    // match is exact and case-sensitive.
    return tab && hasPage(*tab) ? *tab : SettingsTab::general;
}

} // namespace SettingsTabs
