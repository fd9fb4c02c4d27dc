#include "panel/StringPreference.h"

#include "platform/Preferences.h"

StringPreference::StringPreference(QObject *parent)
    : QObject(parent)
{
    connect(&Preferences::standard(), &Preferences::valueChanged, this, [this](const QString &changedKey) {
        if (changedKey == m_key)
            reload();
    });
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
    if (m_key.isEmpty())
        return;
    // The store announces a real change, which reloads the value.
    Preferences::standard().setString(m_key, value);
}

void StringPreference::reload()
{
    const QString stored = m_key.isEmpty() ? QString() : Preferences::standard().stringValue(m_key).value_or(QString());
    if (m_value == stored)
        return;
    m_value = stored;
    Q_EMIT valueChanged();
}
