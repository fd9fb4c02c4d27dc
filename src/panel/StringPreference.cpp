/*
 * Binds one preference key to a view. value mirrors the stored string and is reloaded whenever the
 * store, the key or that stored entry changes, while setValue() writes through the store and waits
 * for the store's change announcement to update value.
 */
#include "panel/StringPreference.h"

#include "platform/Preferences.h"

StringPreference::StringPreference(QObject *parent)
    : QObject(parent)
{}

void StringPreference::setPreferences(AppPreferences *preferences)
{
    if (m_preferences == preferences)
        return;
    // Dropping the old store's connection first keeps a replaced store from still reloading this
    // object.
    disconnect(m_following);
    m_preferences = preferences;
    if (preferences) {
        m_following =
            connect(&preferences->preferences(), &Preferences::valueChanged, this, [this](const QString &changedKey) {
                if (changedKey == m_key)
                    reload();
            });
    }
    Q_EMIT preferencesChanged();
    reload();
}

void StringPreference::setKey(const QString &key)
{
    if (m_key == key)
        return;
    m_key = key;
    Q_EMIT keyChanged();
    reload();
}

void StringPreference::setValue(const QString &value)
{
    if (m_key.isEmpty() || !m_preferences)
        return;
    // The store announces a real change, which reloads the value.
    m_preferences->preferences().setString(m_key, value);
}

void StringPreference::reload()
{
    // An unset key or store reads as empty text, the same as a key with nothing stored.
    const QString stored = m_key.isEmpty() || !m_preferences
                               ? QString()
                               : m_preferences->preferences().stringValue(m_key).value_or(QString());
    if (m_value == stored)
        return;
    m_value = stored;
    Q_EMIT valueChanged();
}
