/*
 * Runs the focus timer from a stored end time. start() writes the end to the preferences and
 * starts a one-second ticker. Each tick refreshes m_now from the clock, and reaching zero calls
 * complete(), which clears the end and either shows the notification or defers it. stop() and
 * complete() both remove the stored end. Every property signal goes through changeState(), which
 * compares remainingSeconds and subtitle before and after a change. A period counter ties each
 * asynchronous authorisation request to the start that made it.
 */
#include "switches/PomodoroTimerController.h"

#include "platform/Clock.h"

#include "core/ChangeNotifications.h"
#include "platform/LocalNotifications.h"
#include "platform/Preferences.h"
#include "switches/Logging.h"

#include <QCoreApplication>
#include <QPointer>

#include <cmath>

namespace {

std::optional<double> storedEndSeconds(const Preferences &preferences)
{
    // Accepts the end as a double or, failing that, as an integer; either is seconds since the
    // epoch, as start() writes it.
    if (const auto value = preferences.doubleValue(PomodoroTimerController::endDateKey))
        return value;
    if (const auto value = preferences.integerValue(PomodoroTimerController::endDateKey))
        return double(*value);
    return std::nullopt;
}

} // namespace

PomodoroTimerController::PomodoroTimerController(Preferences &preferences, LocalNotifications &notifications,
                                                 Clock &clock, ChangeNotifications &changes, QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_notifications(notifications)
    , m_clock(clock)
    , m_changes(changes)
    , m_now(clock.now())
{
    const auto endSeconds = storedEndSeconds(m_preferences);
    // Missing, zero, negative and NaN values all fail this test and leave the timer idle.
    if (!endSeconds || !(*endSeconds > 0))
        return;
    // Seconds become rounded milliseconds, e.g. 1700000000.4 s gives 1700000000400 ms.
    const QDateTime end = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(*endSeconds * 1000.0)), Qt::UTC);
    if (end > m_now) {
        m_endDate = end;
        startTicker();
        scheduleCompletionNotification();
    } else {
        // An end already in the past is dropped without notifying.
        m_preferences.remove(endDateKey);
    }
}

PomodoroTimerController::~PomodoroTimerController() = default;

int PomodoroTimerController::remainingSeconds() const
{
    if (!m_endDate)
        return 0;
    const qint64 milliseconds = m_now.msecsTo(*m_endDate);
    if (milliseconds <= 0)
        return 0;
    // Rounds up: 1 ms or 1000 ms left gives 1, and 1001 ms gives 2, so 0 appears only once the end
    // is reached.
    return int((milliseconds + 999) / 1000);
}

QString PomodoroTimerController::subtitle() const
{
    const int remaining = remainingSeconds();
    if (remaining < 1)
        return QStringLiteral("25 min focus");
    // For example, 1499 s left gives "24:59 remaining".
    return QString::asprintf("%02d:%02d", remaining / 60, remaining % 60) + QStringLiteral(" remaining");
}

template <typename Change> void PomodoroTimerController::changeState(Change change)
{
    const int oldRemaining = remainingSeconds();
    const QString oldSubtitle = subtitle();
    change();
    if (remainingSeconds() != oldRemaining)
        Q_EMIT remainingSecondsChanged();
    if (subtitle() != oldSubtitle)
        Q_EMIT subtitleChanged();
}

void PomodoroTimerController::start(std::optional<std::chrono::milliseconds> duration)
{
    const QDateTime current = m_clock.now();
    // With no duration, the end is 1500000 ms after the current moment.
    const QDateTime end = current.addMSecs(duration.value_or(defaultDuration).count());
    changeState([&] {
        m_now = current;
        m_endDate = end;
    });
    m_preferences.setDouble(endDateKey, double(end.toMSecsSinceEpoch()) / 1000.0);
    startTicker();
    scheduleCompletionNotification();
    m_changes.postPomodoroTimerDidChange();
}

void PomodoroTimerController::stop()
{
    // Ticking ends first, and m_now is refreshed so the zero count is measured from a current
    // moment.
    m_timer.reset();
    changeState([&] {
        m_endDate.reset();
        m_now = m_clock.now();
    });
    m_preferences.remove(endDateKey);
    // Bumping the period makes any pending authorisation answer stale, so a stopped period never
    // notifies.
    ++m_period;
    m_notificationAuthorized = false;
    m_completedAwaitingAuthorization = false;
    m_changes.postPomodoroTimerDidChange();
}

void PomodoroTimerController::startTicker()
{
    m_timer.reset();
    // The callback checks a QPointer, so a tick arriving after the controller is gone does
    // nothing.
    QPointer<PomodoroTimerController> self(this);
    m_timer = m_clock.startRepeating(tickInterval, [self] {
        if (self)
            self->tick();
    });
}

void PomodoroTimerController::tick()
{
    changeState([&] { m_now = m_clock.now(); });
    // The end-date test keeps complete() from running when no period is set, since
    // remainingSeconds() is also 0 then.
    if (remainingSeconds() < 1 && m_endDate) {
        complete();
        return;
    }
    // Only ticks that do not finish the period post here; complete() posts its own change.
    m_changes.postPomodoroTimerDidChange();
}

void PomodoroTimerController::complete()
{
    m_timer.reset();
    changeState([&] { m_endDate.reset(); });
    m_preferences.remove(endDateKey);
    // With permission already granted the notification is posted now; otherwise the flag lets
    // awaitAuthorization post it when the answer comes.
    if (m_notificationAuthorized) {
        m_notificationAuthorized = false;
        m_notifications.post(notificationIdentifier, notificationTitle, notificationBody);
    } else {
        // The answer may still come; the notification is shown then.
        m_completedAwaitingAuthorization = true;
    }
    m_changes.postPomodoroTimerDidChange();
}

void PomodoroTimerController::scheduleCompletionNotification()
{
    // A new period makes answers to earlier requests stale.
    ++m_period;
    m_notificationAuthorized = false;
    m_completedAwaitingAuthorization = false;
    // Asked at every start; only the first request may involve the user.
    awaitAuthorization(m_period);
}

QCoro::Task<> PomodoroTimerController::awaitAuthorization(quint64 period)
{
    // The controller may be destroyed during the await; self is checked before any member is
    // touched.
    QPointer<PomodoroTimerController> self(this);
    bool granted = false;
    try {
        granted = co_await m_notifications.requestAuthorization();
    } catch (const std::exception &error) {
        qCInfo(lcPomodoro) << "Notification permission unavailable:" << error.what();
    }
    // self is tested first, so m_period is read only on a live controller; a stale period or a
    // refusal leaves both flags as they are.
    if (!self || period != m_period || !granted)
        co_return;
    // Completion already happened while waiting, so the notification is posted now; otherwise
    // complete() will post it.
    if (m_completedAwaitingAuthorization) {
        m_completedAwaitingAuthorization = false;
        m_notifications.post(notificationIdentifier, notificationTitle, notificationBody);
    } else {
        m_notificationAuthorized = true;
    }
}
