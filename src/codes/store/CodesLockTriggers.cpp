#include "codes/store/CodesLockTriggers.h"

#include "codes/model/Logging.h"
#include "codes/store/CodesStore.h"
#include "platform/DBusSignals.h"
#include "platform/DisplaySleepMonitor.h"

CodesLockTriggers::CodesLockTriggers(CodesStore &store, DisplaySleepMonitor &displays, QDBusConnection systemBus,
                                     QDBusConnection sessionBus, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
    // Sleeping displays show nothing, but whoever wakes them sees what they showed.
    connect(&displays, &DisplaySleepMonitor::displaysAsleep, this, [this] { m_store.lock(); });
    displays.start();

    const LogindSubscriptions logind = subscribeToLogind(systemBus);
    const bool sleep = logind.sleep;
    const bool sessionLock = logind.sessionLock;
    const bool sessionSwitch = logind.sessionSwitch;
    const ScreenSaverSubscriptions screenSavers = subscribeToScreenSavers(sessionBus);
    const bool screenSaver = screenSavers.freedesktop;
    const bool gnomeScreenSaver = screenSavers.gnome;
    m_hearsLogind = sleep && sessionLock && sessionSwitch;
    m_hearsScreenSavers = screenSaver && gnomeScreenSaver;
    m_listening = m_hearsLogind && m_hearsScreenSavers;
    // Expected on a machine without a system bus or logind: the other triggers still work.
    if (!m_listening)
        qCDebug(lcCodes,
                "Not every lock trigger could be subscribed to (sleep %d, session lock %d, session switch %d, "
                "screen saver %d, GNOME screen saver %d)",
                sleep, sessionLock, sessionSwitch, screenSaver, gnomeScreenSaver);
}

CodesLockTriggers::LogindSubscriptions CodesLockTriggers::subscribeToLogind(const QDBusConnection &systemBus)
{
    // An empty path matches every session object: logind announces Lock and the Active
    // change on each session's own path. Hearing a neighbouring session's lock or
    // switch too costs only one more prompt, never an open store.
    LogindSubscriptions made;
    made.sleep = DBusSignals::subscribe(systemBus, logindService, logindPath, logindManager,
                                        QStringLiteral("PrepareForSleep"), this, "onPrepareForSleep(bool)");
    made.sessionLock = DBusSignals::subscribe(systemBus, logindService, QString(), logindSession,
                                              QStringLiteral("Lock"), this, "onSessionLock()");
    made.sessionSwitch = DBusSignals::subscribe(
        systemBus, logindService, QString(), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"), this, "onSessionPropertiesChanged(QString,QVariantMap,QStringList)");
    return made;
}

CodesLockTriggers::ScreenSaverSubscriptions
CodesLockTriggers::subscribeToScreenSavers(const QDBusConnection &sessionBus)
{
    ScreenSaverSubscriptions subscribed;
    // Desktops announce the screen saver on either of two paths.
    subscribed.freedesktop =
        DBusSignals::subscribe(sessionBus, screenSaverService, QString(), screenSaverService,
                               QStringLiteral("ActiveChanged"), this, "onScreenSaverActiveChanged(bool)");
    // GNOME announces its lock screen only on its own screen saver interface, and
    // through logind's LockedHint.
    subscribed.gnome =
        DBusSignals::subscribe(sessionBus, gnomeScreenSaverService, QString(), gnomeScreenSaverService,
                               QStringLiteral("ActiveChanged"), this, "onScreenSaverActiveChanged(bool)");
    return subscribed;
}

bool CodesLockTriggers::joinSessionBus(const QDBusConnection &sessionBus)
{
    // Once only: a second subscription would hear every signal twice.
    if (m_hearsScreenSavers || !sessionBus.isConnected())
        return m_hearsScreenSavers;
    const ScreenSaverSubscriptions screenSavers = subscribeToScreenSavers(sessionBus);
    m_hearsScreenSavers = screenSavers.freedesktop && screenSavers.gnome;
    m_listening = m_hearsLogind && m_hearsScreenSavers;
    return m_hearsScreenSavers;
}

bool CodesLockTriggers::joinSystemBus(const QDBusConnection &systemBus)
{
    // Once only: a second subscription would hear every signal twice.
    if (m_hearsLogind || !systemBus.isConnected())
        return m_hearsLogind;
    const LogindSubscriptions logind = subscribeToLogind(systemBus);
    m_hearsLogind = logind.sleep && logind.sessionLock && logind.sessionSwitch;
    m_listening = m_hearsLogind && m_hearsScreenSavers;
    return m_hearsLogind;
}

void CodesLockTriggers::onPrepareForSleep(bool starting)
{
    if (starting)
        m_store.lock();
}

void CodesLockTriggers::onSessionLock()
{
    m_store.lock();
}

void CodesLockTriggers::onSessionPropertiesChanged(const QString &interface, const QVariantMap &changed,
                                                   const QStringList &invalidated)
{
    if (interface != logindSession)
        return;
    // A session switched away from stops being active.
    const auto active = changed.constFind(QStringLiteral("Active"));
    if (active != changed.cend() && !active->toBool())
        m_store.lock();
    // Desktops that lock the screen themselves tell logind so by this hint.
    const auto lockedHint = changed.constFind(QStringLiteral("LockedHint"));
    if (lockedHint != changed.cend() && lockedHint->toBool())
        m_store.lock();
}

void CodesLockTriggers::onScreenSaverActiveChanged(bool active)
{
    if (active)
        m_store.lock();
}
