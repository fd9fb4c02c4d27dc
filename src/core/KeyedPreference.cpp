/*
 * Follows one preference key: setting the store or the key reloads at once, and a connection to
 * the store's valueChanged reloads whenever that key changes.
 */
#include "core/KeyedPreference.h"

#include "platform/Preferences.h"

KeyedPreference::KeyedPreference(QObject *parent)
    : QObject(parent)
{}

void KeyedPreference::setPreferences(AppPreferences *preferences)
{
    if (m_preferences == preferences)
        return;
    // Drops the old store's connection so its changes stop reloading this object.
    disconnect(m_following);
    m_preferences = preferences;
    if (preferences) {
        m_following =
            connect(&preferences->preferences(), &Preferences::valueChanged, this, [this](const QString &changedKey) {
                if (changedKey == m_key)
                    reload();
            });
    }
    // Signals before reloading, so the value changes only after the preferences property has.
    Q_EMIT preferencesChanged();
    reload();
}

void KeyedPreference::setKey(const QString &key)
{
    if (m_key == key)
        return;
    m_key = key;
    Q_EMIT keyChanged();
    reload();
}

Preferences *KeyedPreference::store() const
{
    return m_key.isEmpty() || !m_preferences ? nullptr : &m_preferences->preferences();
}
