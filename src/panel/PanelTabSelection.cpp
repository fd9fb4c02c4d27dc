#include "panel/PanelTabSelection.h"

#include "panel/PanelTabState.h"
#include "platform/Preferences.h"

PanelTabSelection::PanelTabSelection(QObject *parent)
    : PanelTabSelection(Preferences::standard(), parent)
{}

PanelTabSelection::PanelTabSelection(Preferences &preferences, QObject *parent)
    : QObject(parent)
    , m_preferences(&preferences)
{
    connect(&preferences, &Preferences::valueChanged, this, [this](const QString &key) {
        if (key == PanelTabState::selectedTabKey || key == PanelTabState::codesEnabledKey ||
            key == PanelTabState::usageEnabledKey)
            reload();
    });
    reload();
}

QStringList PanelTabSelection::tabs() const
{
    QStringList names;
    for (PanelTab tab : m_tabs)
        names.append(PanelTabs::rawValue(tab));
    return names;
}

void PanelTabSelection::select(const QString &tab)
{
    if (!m_preferences || !PanelTabs::fromRawValue(tab))
        return;
    m_preferences->setString(PanelTabState::selectedTabKey, tab);
}

QStringList PanelTabSelection::titles() const
{
    QStringList titles;
    for (PanelTab tab : m_tabs)
        titles.append(PanelTabs::title(tab));
    return titles;
}

void PanelTabSelection::reload()
{
    if (!m_preferences)
        return;
    const QList<PanelTab> tabs = PanelTabState::enabledTabs(*m_preferences);
    const PanelTab tab = PanelTabState::effectiveTab(m_preferences->stringValue(PanelTabState::selectedTabKey), tabs);
    const bool tabsDiffer = tabs != m_tabs;
    const bool tabDiffers = tab != m_tab;
    m_tabs = tabs;
    m_tab = tab;
    if (tabsDiffer)
        Q_EMIT tabsChanged();
    if (tabDiffers)
        Q_EMIT tabChanged();
}
