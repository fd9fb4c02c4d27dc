/*
 * Keeps only the remembered on/off flag. It is read from preferences once at construction, off
 * when absent, and written back on every setEnabled.
 */
#include "switches/UnconfiguredDeployWatching.h"

#include "core/ChangeNotifications.h"
#include "platform/Preferences.h"

UnconfiguredDeployWatching::UnconfiguredDeployWatching(Preferences &preferences, ChangeNotifications &changes,
                                                       QObject *parent)
    : DeployWatching(parent)
    , m_preferences(preferences)
    , m_changes(changes)
    , m_isEnabled(preferences.boolValue(enabledKey).value_or(false))
{}

void UnconfiguredDeployWatching::setEnabled(bool enabled)
{
    // The preference is written and the change posted even when the value is the same; changed()
    // fires only on a real difference.
    m_preferences.setBool(enabledKey, enabled);
    if (m_isEnabled != enabled) {
        m_isEnabled = enabled;
        Q_EMIT changed();
    }
    m_changes.postDeploysDidChange();
}

QString UnconfiguredDeployWatching::subtitle() const
{
    return m_isEnabled ? QStringLiteral("Set up in Settings") : QStringLiteral("Watch deploys");
}
