/*
 * Mirrors one string preference into value: reads happen in reload(), writes go to the store and
 * return through its change notice.
 */
#include "core/StringPreference.h"

#include "platform/Preferences.h"

StringPreference::StringPreference(QObject *parent)
    : KeyedPreference(parent)
{}

void StringPreference::setValue(const QString &value)
{
    Preferences *preferences = store();
    if (!preferences)
        return;
    // The store announces a real change, which reloads the value.
    preferences->setString(key(), value);
}

void StringPreference::reload()
{
    const Preferences *preferences = store();
    // No store, no key and no stored string all give empty text.
    const QString stored = preferences ? preferences->stringValue(key()).value_or(QString()) : QString();
    if (m_value == stored)
        return;
    m_value = stored;
    Q_EMIT valueChanged();
}
