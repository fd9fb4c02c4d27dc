#include "switches/KeepAwakeSwitch.h"

#include "core/ChangeNotifications.h"
#include "core/ShortTime.h"
#include "core/SwitchError.h"
#include "platform/Preferences.h"
#include "platform/SignalWait.h"

#include <QPointer>

namespace {

// A middle dot between spaces, between the duration and its end time.
const QString untilSeparator = QStringLiteral(" \u00B7 until ");

// The user's short time (hours and minutes), without a date.
QString formatTime(const QDateTime &moment)
{
    return ShortTime::text(moment.toLocalTime().time());
}

} // namespace

KeepAwakeSwitch::KeepAwakeSwitch(std::unique_ptr<DisplaySleepInhibitor> inhibitor, Preferences &preferences,
                                 Clock &clock, ChangeNotifications &changes, QObject *parent)
    : SwitchToggle(parent)
    , m_inhibitor(std::move(inhibitor))
    , m_preferences(preferences)
    , m_clock(clock)
    , m_changes(changes)
{}

bool KeepAwakeSwitch::isAvailable() const
{
    return m_inhibitor->isAvailable();
}

QCoro::Task<bool> KeepAwakeSwitch::checkAvailability()
{
    return m_inhibitor->checkAvailable();
}

std::optional<QString> KeepAwakeSwitch::subtitle() const
{
    if (!m_isActive || hasExpired())
        return std::nullopt;
    const std::optional<QDateTime> expiry = storedExpiration();
    if (!expiry)
        return KeepAwakeDurations::title(KeepAwakeDuration::indefinitely);
    const std::optional<KeepAwakeDuration> duration =
        KeepAwakeDurations::fromRawValue(m_preferences.stringValue(durationKey).value_or(QString()));
    const QString label = duration ? KeepAwakeDurations::title(*duration) : QStringLiteral("Active");
    return label + untilSeparator + formatTime(*expiry);
}

bool KeepAwakeSwitch::isCountingDown() const
{
    // By state alone, so that it changes only with the announced hold and expiry.
    return m_isActive && storedExpiration().has_value();
}

QCoro::Task<bool> KeepAwakeSwitch::readIsOn()
{
    QPointer<KeepAwakeSwitch> self(this);
    expireIfNeeded();
    // Wanted but not held: a hold that failed at launch is retried on every read.
    if (desiredState() && !m_isActive) {
        try {
            co_await activate();
        } catch (const SwitchError &) {
        }
        if (!self)
            co_return false;
        scheduleExpirationTimer();
    }
    co_return m_isActive;
}

QCoro::Task<void> KeepAwakeSwitch::setOn(bool on)
{
    if (on) {
        co_await setDuration(KeepAwakeDuration::indefinitely);
        co_return;
    }
    turnOff();
}

QCoro::Task<void> KeepAwakeSwitch::setDuration(KeepAwakeDuration duration)
{
    QPointer<KeepAwakeSwitch> self(this);
    // A new duration while on keeps the hold and only moves the expiry.
    if (!m_isActive) {
        const bool current = co_await activate();
        if (!self || !current)
            co_return;
    }
    announcing([&] {
        m_preferences.setBool(desiredStateKey, true);
        m_preferences.setString(durationKey, KeepAwakeDurations::rawValue(duration));
        const std::optional<qint64> seconds = KeepAwakeDurations::seconds(duration);
        persistExpirationDate(seconds ? std::optional<QDateTime>(m_clock.now().addSecs(*seconds)) : std::nullopt);
    });
    scheduleExpirationTimer();
    m_changes.postKeepAwakeStateDidChange();
    Q_EMIT subtitleChanged();
}

void KeepAwakeSwitch::restorePersistedState()
{
    if (!desiredState())
        return;
    const std::optional<QDateTime> expiry = storedExpiration();
    if (expiry && *expiry <= m_clock.now()) {
        turnOff();
        return;
    }
    scheduleExpirationTimer();
    restoreHold();
}

QCoro::Task<> KeepAwakeSwitch::restoreHold()
{
    // A refusal leaves the switch off with the wish kept, so every later read retries.
    try {
        co_await activate();
    } catch (const SwitchError &) {
    }
}

QCoro::Task<bool> KeepAwakeSwitch::activate()
{
    QPointer<KeepAwakeSwitch> self(this);
    const quint64 epoch = m_epoch;
    // Overlapping callers share the hold that is being taken.
    while (m_activating) {
        auto settled = signalOrGone(this, &KeepAwakeSwitch::activationSettled);
        co_await settled;
        if (!self || epoch != m_epoch)
            co_return false;
    }
    if (m_isActive)
        co_return true;

    m_activating = true;
    std::optional<quint32> hold;
    std::optional<QString> failure;
    try {
        hold = co_await m_inhibitor->inhibit();
    } catch (const DisplaySleepInhibitError &error) {
        failure = error.detail();
    } catch (...) {
        // Never leave overlapping callers waiting for an activation that is over.
        if (self) {
            m_activating = false;
            Q_EMIT activationSettled();
        }
        throw;
    }
    // A hold taken for a switch that is gone stays with the process, as any hold does.
    if (!self)
        co_return false;
    m_activating = false;
    if (failure) {
        Q_EMIT activationSettled();
#ifdef Q_OS_MACOS
        throw SwitchError(SwitchID::keepAwake,
                          QStringLiteral("Couldn't create the keep-awake power assertion (%1).").arg(*failure));
#else
        // The desktop's service says why in a sentence of its own.
        throw SwitchError(SwitchID::keepAwake, QStringLiteral("Couldn't keep the display awake. %1").arg(*failure));
#endif
    }
    if (epoch != m_epoch) {
        m_inhibitor->release(*hold);
        Q_EMIT activationSettled();
        co_return false;
    }
    m_assertionID = *hold;
    announcing([&] { m_isActive = true; });
    Q_EMIT activationSettled();
    Q_EMIT subtitleChanged();
    co_return true;
}

void KeepAwakeSwitch::deactivate()
{
    m_expirationTimer.reset();
    ++m_epoch;
    if (!m_isActive)
        return;
    m_inhibitor->release(m_assertionID);
    m_assertionID = 0;
    m_isActive = false;
    Q_EMIT subtitleChanged();
}

void KeepAwakeSwitch::turnOff()
{
    announcing([&] {
        deactivate();
        m_preferences.setBool(desiredStateKey, false);
        m_preferences.remove(durationKey);
        m_preferences.remove(expirationKey);
    });
    m_changes.postKeepAwakeStateDidChange();
}

void KeepAwakeSwitch::expireIfNeeded()
{
    if (hasExpired())
        turnOff();
}

void KeepAwakeSwitch::scheduleExpirationTimer()
{
    m_expirationTimer.reset();
    const std::optional<QDateTime> expiry = storedExpiration();
    if (!expiry)
        return;
    m_expirationTimer = m_clock.makeOneShot();
    // Queued: expiring destroys the timer, which must not happen while it is still
    // emitting. With the switch as context nothing runs once the switch is gone.
    connect(
        m_expirationTimer.get(), &OneShotTimer::fired, this, [this] { expireIfNeeded(); }, Qt::QueuedConnection);
    m_expirationTimer->start(*expiry);
}

void KeepAwakeSwitch::persistExpirationDate(const std::optional<QDateTime> &expiry)
{
    if (expiry)
        m_preferences.setDouble(expirationKey, double(expiry->toMSecsSinceEpoch()) / 1000.0);
    else
        m_preferences.remove(expirationKey);
}

std::optional<QDateTime> KeepAwakeSwitch::storedExpiration() const
{
    const std::optional<double> seconds = m_preferences.doubleValue(expirationKey);
    if (!seconds || !(*seconds > 0))
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(*seconds * 1000.0), Qt::UTC);
}

bool KeepAwakeSwitch::hasExpired() const
{
    const std::optional<QDateTime> expiry = storedExpiration();
    return expiry && *expiry <= m_clock.now();
}

template <typename Change> void KeepAwakeSwitch::announcing(Change &&change)
{
    const bool before = isCountingDown();
    change();
    if (isCountingDown() != before)
        Q_EMIT countingDownChanged();
}

bool KeepAwakeSwitch::desiredState() const
{
    return m_preferences.boolValue(desiredStateKey).value_or(false);
}
