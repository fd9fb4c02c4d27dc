#pragma once

#include "platform/ProvidedSingleton.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class Preferences;

// The app's preferences as the views reach them: the preference helpers
// (BoolPreference, StringPreference, PanelTabSelection) are bound to this singleton,
// so a view reads and writes the store its owner built, never one of its own.
class AppPreferences : public QObject, public ProvidedSingleton<AppPreferences>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // `preferences` outlives this object.
    explicit AppPreferences(Preferences &preferences, QObject *parent = nullptr);

    [[nodiscard]] Preferences &preferences() const { return m_preferences; }

private:
    Preferences &m_preferences;
};
