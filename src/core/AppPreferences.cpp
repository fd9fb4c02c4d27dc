/*
 * Holds the shared preference store by reference without owning it, so the caller must keep it
 * alive.
 */
#include "core/AppPreferences.h"

AppPreferences::AppPreferences(Preferences &preferences, QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
{}
