/*
 * Keeps one Boolean preference in step with its store. Each setter reloads, and a connection to
 * the store's valueChanged reloads only when the changed key is the followed one.
 */
#include "panel/BoolPreference.h"

#include "platform/Preferences.h"

BoolPreference::BoolPreference(QObject *parent)
    : QObject(parent)
{}

void BoolPreference::setPreferences(AppPreferences *preferences)
{
    if (m_preferences == preferences)
        return;
    // The old store's connection is cut first, so a store set earlier no longer triggers reloads.
    disconnect(m_following);
    m_preferences = preferences;
    if (preferences) {
        m_following =
            connect(&preferences->preferences(), &Preferences::valueChanged, this, [this](const QString &changedKey) {
                // m_key is read when the signal arrives, so a later setKey needs no new
                // connection.
                if (changedKey == m_key)
                    reload();
            });
    }
    Q_EMIT preferencesChanged();
    reload();
}

void BoolPreference::setKey(const QString &key)
{
    if (m_key == key)
        return;
    m_key = key;
    Q_EMIT keyChanged();
    reload();
}

void BoolPreference::setDefaultValue(bool defaultValue)
{
    if (m_defaultValue == defaultValue)
        return;
    m_defaultValue = defaultValue;
    Q_EMIT defaultValueChanged();
    reload();
}

void BoolPreference::reload()
{
    // With no key or no store the result is the default, and value_or also gives the default when
    // the key holds no Boolean.
    const bool stored = m_key.isEmpty() || !m_preferences
                            ? m_defaultValue
                            : m_preferences->preferences().boolValue(m_key).value_or(m_defaultValue);
    // If the default changes but the key holds a Boolean, value stays the same and nothing is
    // emitted.
    if (m_value == stored)
        return;
    m_value = stored;
    Q_EMIT valueChanged();
}
