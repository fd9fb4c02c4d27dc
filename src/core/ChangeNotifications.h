#pragma once

#include <QObject>

// The in-process change notifications, one object the app owns and hands to whoever
// posts or observes. Posters call the post functions; observers connect to the
// signals. Delivery is synchronous on the main thread.
class ChangeNotifications : public QObject
{
    Q_OBJECT

public:
    static inline const QString deploysDidChangeName = QStringLiteral("VarneloDeploysDidChange");
    static inline const QString usageDidChangeName = QStringLiteral("VarneloUsageDidChange");
    static inline const QString pomodoroTimerDidChangeName = QStringLiteral("VarneloPomodoroTimerDidChange");
    static inline const QString keepAwakeStateDidChangeName = QStringLiteral("VarneloKeepAwakeStateDidChange");

    explicit ChangeNotifications(QObject *parent = nullptr);

    void postDeploysDidChange();
    // Carries the usage monitor that changed.
    void postUsageDidChange(QObject *monitor);
    void postPomodoroTimerDidChange();
    void postKeepAwakeStateDidChange();

Q_SIGNALS:
    // Every notification, by name, for observers that handle several alike.
    void posted(const QString &name, QObject *object);
    void deploysDidChange();
    void usageDidChange(QObject *monitor);
    void pomodoroTimerDidChange();
    void keepAwakeStateDidChange();
};
