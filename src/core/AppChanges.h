#pragma once

#include "platform/ProvidedSingleton.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class ChangeNotifications;

// The app's change notifications as the views reach them: a view helper that
// observes them (SwitchRefreshWatch) is bound to this singleton, so it hears the posts
// of the switches its owner built.
class AppChanges : public QObject, public ProvidedSingleton<AppChanges>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // `changes` outlives this object.
    explicit AppChanges(ChangeNotifications &changes, QObject *parent = nullptr);

    [[nodiscard]] ChangeNotifications &changes() const { return m_changes; }

private:
    ChangeNotifications &m_changes;
};
