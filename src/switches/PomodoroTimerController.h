#pragma once

#include "platform/ProvidedSingleton.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>
#include <optional>

class ChangeNotifications;
class Clock;
class ClockTimer;
class LocalNotifications;
class Preferences;

// The one 25-minute focus timer of the process. It keeps the end of the running
// focus period in the preferences so a relaunch resumes it, ticks once a second
// while it runs (never while idle), posts the Pomodoro change notification on every
// tick and shows a local notification when the period ends.
class PomodoroTimerController : public QObject, public ProvidedSingleton<PomodoroTimerController>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int remainingSeconds READ remainingSeconds NOTIFY remainingSecondsChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY subtitleChanged)

public:
    static constexpr std::chrono::seconds defaultDuration{1500};
    static constexpr std::chrono::seconds tickInterval{1};
    static inline const QString notificationIdentifier = QStringLiteral("pomodoro.complete");
    static inline const QString endDateKey = QStringLiteral("pomodoro.endDate");
    static inline const QString notificationTitle = QStringLiteral("Pomodoro complete");
    static inline const QString notificationBody = QStringLiteral("Time for a break.");

    // Resumes a focus period stored in `preferences` that has not ended yet, and
    // drops one that has. Every later read and write uses the same store.
    PomodoroTimerController(Preferences &preferences, LocalNotifications &notifications, Clock &clock,
                            ChangeNotifications &changes, QObject *parent = nullptr);
    ~PomodoroTimerController() override;

    // Starts a focus period of `duration` (the default 1500 s when none), replacing a running one.
    void start(std::optional<std::chrono::milliseconds> duration = std::nullopt);
    void stop();

    [[nodiscard]] std::optional<QDateTime> endDate() const { return m_endDate; }
    // The moment of the last tick; what remainingSeconds counts from.
    [[nodiscard]] QDateTime now() const { return m_now; }
    [[nodiscard]] bool isTicking() const { return m_timer != nullptr; }
    // Whole seconds left, rounded up; 0 when idle.
    [[nodiscard]] int remainingSeconds() const;
    // "25 min focus" when idle, else the time left as "MM:SS remaining".
    [[nodiscard]] QString subtitle() const;

Q_SIGNALS:
    void remainingSecondsChanged();
    void subtitleChanged();

private:
    void tick();
    void complete();
    void startTicker();
    void scheduleCompletionNotification();
    QCoro::Task<> awaitAuthorization(quint64 period);
    // Runs `change`, then notifies the properties whose value it changed.
    template <typename Change> void changeState(Change change);

    Preferences &m_preferences;
    LocalNotifications &m_notifications;
    Clock &m_clock;
    ChangeNotifications &m_changes;

    std::optional<QDateTime> m_endDate;
    QDateTime m_now;
    std::unique_ptr<ClockTimer> m_timer;

    // The desktop has no scheduled notifications, so the controller shows the
    // notification itself when the period completes. Each start and stop begins a
    // new period; an authorisation answer for an older period is ignored, so a
    // stopped or replaced focus period never notifies.
    quint64 m_period = 0;
    bool m_notificationAuthorized = false;
    bool m_completedAwaitingAuthorization = false;
};
