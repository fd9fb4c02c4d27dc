#include "settings/SettingsTabSelection.h"

#include "platform/Preferences.h"
#include "settings/SettingsTab.h"

SettingsTabSelection::SettingsTabSelection(QObject *parent)
    : QObject(parent)
    , m_shownTab(computeShownTab())
{}

SettingsTabSelection::SettingsTabSelection(Preferences &preferences, QObject *parent)
    : QObject(parent)
    , m_shownTab(computeShownTab())
{
    follow(&preferences);
}

void SettingsTabSelection::setAppPreferences(AppPreferences *preferences)
{
    if (m_appPreferences == preferences)
        return;
    m_appPreferences = preferences;
    follow(preferences ? &preferences->preferences() : nullptr);
    Q_EMIT preferencesChanged();
}

void SettingsTabSelection::follow(Preferences *preferences)
{
    disconnect(m_following);
    m_preferences = preferences;
    if (preferences) {
        m_following = connect(preferences, &Preferences::valueChanged, this, [this](const QString &key) {
            if (key == SettingsTabs::preferenceKey)
                storedValueChanged();
        });
    }
    m_lastStored = storedTabRaw();
    updateShownTab();
}

QString SettingsTabSelection::storedTabRaw() const
{
    if (!m_preferences)
        return SettingsTabs::rawValue(SettingsTab::general);
    return m_preferences->stringValue(SettingsTabs::preferenceKey)
        .value_or(SettingsTabs::rawValue(SettingsTab::general));
}

QString SettingsTabSelection::computeShownTab() const
{
    return SettingsTabs::rawValue(SettingsTabs::shownFor(m_selectedTabRaw.value_or(storedTabRaw())));
}

bool SettingsTabSelection::updateShownTab()
{
    // Compared with what was last announced, not recomputed from the stored value: a
    // request arrives as a stored value that has already changed, so a before-and-after
    // reading of it would see no change before any tab had been chosen here.
    const QString shown = computeShownTab();
    if (shown == m_shownTab)
        return false;
    m_shownTab = shown;
    Q_EMIT shownTabChanged();
    return true;
}

void SettingsTabSelection::storedValueChanged()
{
    const QString stored = storedTabRaw();
    if (stored == m_lastStored)
        return;
    m_lastStored = stored;
    setSelected(stored, false);
}

void SettingsTabSelection::pick(const QString &tab)
{
    setSelected(tab, true);
    // Stored after the page was swapped; the write comes back as a change that selects
    // what is already selected.
    if (m_preferences)
        m_preferences->setString(SettingsTabs::preferenceKey, tab);
}

void SettingsTabSelection::setSelected(const QString &raw, bool isPick)
{
    m_selectedTabRaw = raw;
    const QString shown = computeShownTab();
    if (shown == m_shownTab)
        return;
    m_lastChangeWasPick = isPick;
    updateShownTab();
}
