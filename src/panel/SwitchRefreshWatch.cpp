/*
 * Starts a re-read of switch states from two sources: Keep Awake notifications on the connected
 * AppChanges, and changes of pomodoroRunning after its first value. Both go through refresh(),
 * which does nothing without a store.
 */
#include "panel/SwitchRefreshWatch.h"

#include "core/ChangeNotifications.h"
#include "core/SwitchStore.h"

SwitchRefreshWatch::SwitchRefreshWatch(QObject *parent)
    : QObject(parent)
{}

void SwitchRefreshWatch::setChanges(AppChanges *changes)
{
    if (m_changes == changes)
        return;
    disconnect(m_following);
    m_changes = changes;
    if (changes) {
        m_following = connect(&changes->changes(), &ChangeNotifications::keepAwakeStateDidChange, this,
                              &SwitchRefreshWatch::refresh);
    }
    Q_EMIT changesChanged();
}

void SwitchRefreshWatch::setStore(SwitchStore *store)
{
    if (m_store == store)
        return;
    m_store = store;
    Q_EMIT storeChanged();
}

void SwitchRefreshWatch::setPomodoroRunning(bool running)
{
    // The first value only seeds the flag. For example, an initial true is stored without a
    // refresh, and a later false then refreshes.
    const bool isFirstValue = !m_hasPomodoroValue;
    m_hasPomodoroValue = true;
    if (m_pomodoroRunning == running)
        return;
    m_pomodoroRunning = running;
    Q_EMIT pomodoroRunningChanged();
    if (!isFirstValue)
        refresh();
}

void SwitchRefreshWatch::refresh()
{
    if (!m_store)
        return;
    // The task runs on by itself; the store publishes what it reads.
    m_store->refreshStates();
}
