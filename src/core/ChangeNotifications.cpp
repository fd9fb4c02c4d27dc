/*
 * Each post function emits its own specific signal first and then the generic posted() with its
 * name, so typed observers run before name-based ones. Only usage changes carry an object; the
 * other posts send null.
 */
#include "core/ChangeNotifications.h"

ChangeNotifications::ChangeNotifications(QObject *parent)
    : QObject(parent)
{}

void ChangeNotifications::postDeploysDidChange()
{
    Q_EMIT deploysDidChange();
    Q_EMIT posted(deploysDidChangeName, nullptr);
}

void ChangeNotifications::postUsageDidChange(QObject *monitor)
{
    Q_EMIT usageDidChange(monitor);
    Q_EMIT posted(usageDidChangeName, monitor);
}

void ChangeNotifications::postPomodoroTimerDidChange()
{
    Q_EMIT pomodoroTimerDidChange();
    Q_EMIT posted(pomodoroTimerDidChangeName, nullptr);
}

void ChangeNotifications::postKeepAwakeStateDidChange()
{
    Q_EMIT keepAwakeStateDidChange();
    Q_EMIT posted(keepAwakeStateDidChangeName, nullptr);
}
