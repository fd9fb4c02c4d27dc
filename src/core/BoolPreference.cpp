/*
 * Keeps value in step with the store entry under key. When there is no store, or the entry is not
 * a Boolean, defaultValue is used. reload() emits valueChanged only on a real change.
 */
#include "core/BoolPreference.h"

#include "platform/Preferences.h"

BoolPreference::BoolPreference(QObject *parent)
    : KeyedPreference(parent)
{}

void BoolPreference::setDefaultValue(bool defaultValue)
{
    if (m_defaultValue == defaultValue)
        return;
    m_defaultValue = defaultValue;
    Q_EMIT defaultValueChanged();
    // The shown value may be the default, so it is recomputed.
    reload();
}

void BoolPreference::reload()
{
    const Preferences *preferences = store();
    const bool stored = preferences ? preferences->boolValue(key()).value_or(m_defaultValue) : m_defaultValue;
    if (m_value == stored)
        return;
    m_value = stored;
    Q_EMIT valueChanged();
}
