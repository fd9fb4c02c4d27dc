#pragma once

#include "core/AppChanges.h"
#include "core/SwitchStore.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

// Re-reads the live switch states when something outside the tiles may have changed
// them: on every Keep Awake change notification, and when the focus timer starts or
// ends (the truth of "a period runs" changes; never on its per-second ticks, and not
// for the first value it is given). Each refresh starts at once and nothing waits for it.
class SwitchRefreshWatch : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Where the Keep Awake change notifications come from; none are heard until set.
    Q_PROPERTY(AppChanges *changes READ changes WRITE setChanges NOTIFY changesChanged)
    Q_PROPERTY(SwitchStore *store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(bool pomodoroRunning READ pomodoroRunning WRITE setPomodoroRunning NOTIFY pomodoroRunningChanged)

public:
    explicit SwitchRefreshWatch(QObject *parent = nullptr);

    [[nodiscard]] AppChanges *changes() const { return m_changes; }
    void setChanges(AppChanges *changes);
    [[nodiscard]] SwitchStore *store() const { return m_store; }
    void setStore(SwitchStore *store);
    [[nodiscard]] bool pomodoroRunning() const { return m_pomodoroRunning; }
    void setPomodoroRunning(bool running);

Q_SIGNALS:
    void changesChanged();
    void storeChanged();
    void pomodoroRunningChanged();

private:
    void refresh();

    QPointer<AppChanges> m_changes;
    QMetaObject::Connection m_following;
    QPointer<SwitchStore> m_store;
    bool m_pomodoroRunning = false;
    bool m_hasPomodoroValue = false;
};
