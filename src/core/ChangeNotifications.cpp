#include "core/ChangeNotifications.h"

ChangeNotifications &ChangeNotifications::shared()
{
    static ChangeNotifications instance;
    return instance;
}

void ChangeNotifications::postDeploysDidChange()
{
    auto &hub = shared();
    Q_EMIT hub.deploysDidChange();
    Q_EMIT hub.posted(deploysDidChangeName, nullptr);
}

void ChangeNotifications::postUsageDidChange(QObject *monitor)
{
    auto &hub = shared();
    Q_EMIT hub.usageDidChange(monitor);
    Q_EMIT hub.posted(usageDidChangeName, monitor);
}

void ChangeNotifications::postPomodoroTimerDidChange()
{
    auto &hub = shared();
    Q_EMIT hub.pomodoroTimerDidChange();
    Q_EMIT hub.posted(pomodoroTimerDidChangeName, nullptr);
}

void ChangeNotifications::postKeepAwakeStateDidChange()
{
    auto &hub = shared();
    Q_EMIT hub.keepAwakeStateDidChange();
    Q_EMIT hub.posted(keepAwakeStateDidChangeName, nullptr);
}
