#pragma once

#include <QDBusConnection>
#include <QObject>

class CodesStore;
class DisplaySleepMonitor;

// Locks the codes store when the machine is about to sleep, when the displays go to
// sleep, when the session is locked or switched away, and when the screen saver starts.
// The displays are watched through `displays`, which must outlive the triggers. Listens on logind
// (PrepareForSleep, the session's Lock, and its Active and LockedHint properties) on
// `systemBus` and on both screen savers' ActiveChanged (the freedesktop one and
// GNOME's own) on `sessionBus`. Each is heard only from the owner of its service's
// name. Built once at start-up beside the store and kept for the life of the process.
class CodesLockTriggers : public QObject
{
    Q_OBJECT

public:
    CodesLockTriggers(CodesStore &store, DisplaySleepMonitor &displays, QDBusConnection systemBus,
                      QDBusConnection sessionBus, QObject *parent = nullptr);

    // Whether every bus source could be subscribed to; a bus that is not there leaves its
    // sources silent. Displays whose sleep the desktop does not report are not counted.
    [[nodiscard]] bool isListening() const { return m_listening; }
    // Whether logind's three sources are subscribed to.
    [[nodiscard]] bool hearsLogind() const { return m_hearsLogind; }
    // Whether both screen savers' sources are subscribed to.
    [[nodiscard]] bool hearsScreenSavers() const { return m_hearsScreenSavers; }

    // Subscribes to logind's sources on a system bus that answered after the triggers
    // were built (one that was not connected then). Does nothing once they are heard.
    // True when they are.
    bool joinSystemBus(const QDBusConnection &systemBus);
    // The same for the screen savers on a session bus that answered after the triggers were
    // built. True when they are heard.
    bool joinSessionBus(const QDBusConnection &sessionBus);

    static inline const QString logindService = QStringLiteral("org.freedesktop.login1");
    static inline const QString logindPath = QStringLiteral("/org/freedesktop/login1");
    static inline const QString logindManager = QStringLiteral("org.freedesktop.login1.Manager");
    static inline const QString logindSession = QStringLiteral("org.freedesktop.login1.Session");
    static inline const QString screenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
    static inline const QString gnomeScreenSaverService = QStringLiteral("org.gnome.ScreenSaver");

private Q_SLOTS:
    void onPrepareForSleep(bool starting);
    void onSessionLock();
    void onSessionPropertiesChanged(const QString &interface, const QVariantMap &changed,
                                    const QStringList &invalidated);
    void onScreenSaverActiveChanged(bool active);

private:
    struct LogindSubscriptions {
        bool sleep = false;
        bool sessionLock = false;
        bool sessionSwitch = false;
    };
    LogindSubscriptions subscribeToLogind(const QDBusConnection &systemBus);
    struct ScreenSaverSubscriptions {
        bool freedesktop = false;
        bool gnome = false;
    };
    ScreenSaverSubscriptions subscribeToScreenSavers(const QDBusConnection &sessionBus);

    CodesStore &m_store;
    bool m_listening = false;
    bool m_hearsLogind = false;
    bool m_hearsScreenSavers = false;
};
