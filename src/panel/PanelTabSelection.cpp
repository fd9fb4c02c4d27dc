/*
 * Holds the enabled tabs and the tab in effect, both recomputed by reload from the Preferences it
 * follows. From QML, setAppPreferences follows that object's inner store, while the second
 * constructor follows a store directly. follow replaces the previous connection and reloads at
 * once. The connection reloads only on the three tab keys. select writes the choice to the store,
 * and the store's change signal brings it back into tab.
 */
#include "panel/PanelTabSelection.h"

#include "panel/PanelTabState.h"
#include "platform/Preferences.h"

PanelTabSelection::PanelTabSelection(QObject *parent)
    : QObject(parent)
{
    // With no store yet, reload settles on the controls tab alone and emits tabsChanged, since
    // m_tabs starts empty.
    reload();
}

PanelTabSelection::PanelTabSelection(Preferences &preferences, QObject *parent)
    : QObject(parent)
{
    follow(&preferences);
}

void PanelTabSelection::setAppPreferences(AppPreferences *preferences)
{
    if (m_appPreferences == preferences)
        return;
    m_appPreferences = preferences;
    // A null AppPreferences follows nothing, which falls back to the controls tab alone.
    follow(preferences ? &preferences->preferences() : nullptr);
    Q_EMIT preferencesChanged();
}

void PanelTabSelection::follow(Preferences *preferences)
{
    disconnect(m_following);
    m_preferences = preferences;
    if (preferences) {
        m_following = connect(preferences, &Preferences::valueChanged, this, [this](const QString &key) {
            if (key == PanelTabState::selectedTabKey || key == PanelTabState::codesEnabledKey ||
                key == PanelTabState::usageEnabledKey)
                reload();
        });
    }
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
    // A disabled but valid tab is still stored; effectiveTab turns it into controls when the tab
    // is read back.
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
    const QList<PanelTab> tabs =
        m_preferences ? PanelTabState::enabledTabs(*m_preferences) : QList<PanelTab>{PanelTab::controls};
    const PanelTab tab =
        m_preferences ? PanelTabState::effectiveTab(m_preferences->stringValue(PanelTabState::selectedTabKey), tabs)
                      : PanelTab::controls;
    // Both comparisons come before the assignments, and both fields are set before any signal, so
    // a tabsChanged handler already reads the new tab.
    const bool tabsDiffer = tabs != m_tabs;
    const bool tabDiffers = tab != m_tab;
    m_tabs = tabs;
    m_tab = tab;
    if (tabsDiffer)
        Q_EMIT tabsChanged();
    if (tabDiffers)
        Q_EMIT tabChanged();
}
