/*
 * Keeps shortcuts in the preferences only. The instance methods forward to the static read and
 * write, which treat an empty stored text and a missing key alike as no shortcut.
 */
#include "platform/StoredGlobalShortcuts.h"

#include "platform/Preferences.h"

StoredGlobalShortcuts::StoredGlobalShortcuts(Preferences &preferences)
    : m_preferences(preferences)
{}

std::optional<QString> StoredGlobalShortcuts::shortcut(const QString &name) const
{
    return read(m_preferences, name);
}

void StoredGlobalShortcuts::setShortcut(const QString &name, const std::optional<QString> &keys)
{
    write(m_preferences, name, keys);
}

std::optional<QString> StoredGlobalShortcuts::read(const Preferences &preferences, const QString &name)
{
    std::optional<QString> keys = preferences.stringValue(name);
    // An empty stored text reads as no shortcut, the same as a missing key, so callers see a
    // single form of absence.
    if (keys && keys->isEmpty())
        return std::nullopt;
    return keys;
}

void StoredGlobalShortcuts::write(Preferences &preferences, const QString &name, const std::optional<QString> &keys)
{
    if (keys && !keys->isEmpty())
        preferences.setString(name, *keys);
    else
        preferences.remove(name);
}
