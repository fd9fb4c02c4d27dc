/*
 * Forwards availability and the setup hint to the DoNotDisturbControl, and keeps the last state
 * that was set successfully in Preferences under lastKnownStateKey. A read refreshes the control
 * and then goes through stateSetAgainIfDue. That step clears a stored on that the control has
 * lost. When the control's state ends with the process, it sets the stored on again once per
 * launch. The availability check at launch runs the same step. Each async method holds a QPointer
 * to itself and stops touching members once the switch is gone.
 */
#include "switches/DoNotDisturbSwitch.h"

#include "platform/Preferences.h"

#include <QPointer>

DoNotDisturbSwitch::DoNotDisturbSwitch(std::unique_ptr<DoNotDisturbControl> control, Preferences &defaults,
                                       QObject *parent)
    : SwitchToggle(parent)
    , m_control(std::move(control))
    , m_defaults(defaults)
{
    // Control events become the switch's own signals: a service appearing, and a change in what
    // the control holds.
    m_control->setServiceAppearedHandler([this] { Q_EMIT serviceAppeared(); });
    m_control->setHeldChangedHandler([this] { Q_EMIT stateChanged(); });
}

bool DoNotDisturbSwitch::isAvailable() const
{
    return m_control->isAvailable();
}

std::optional<QString> DoNotDisturbSwitch::subtitle() const
{
    return m_control->setupHint();
}

bool DoNotDisturbSwitch::checksAvailabilityLater() const
{
    return m_control->checksAvailabilityLater();
}

QCoro::Task<bool> DoNotDisturbSwitch::checkAvailability()
{
    const QPointer<DoNotDisturbSwitch> self(this);
    auto checking = m_control->checkAvailable();
    const bool available = co_await checking;
    // At launch, not only once the panel first reads the switch.
    if (self && available) {
        auto settingAgain = stateSetAgainIfDue();
        co_await settingAgain;
    }
    co_return available;
}

QCoro::Task<bool> DoNotDisturbSwitch::stateSetAgainIfDue()
{
    const QPointer<DoNotDisturbSwitch> self(this);
    // An absent key reads as off, so a first launch never sets anything again.
    const bool lastSet = m_defaults.boolValue(lastKnownStateKey).value_or(false);
    if (lastSet && m_control->lostWhatItSet()) {
        // Its service restarted and would not take it again: the tile says what holds.
        m_defaults.setBool(lastKnownStateKey, false);
        co_return false;
    }
    // Stored off, already set this launch, or state that outlives the process: the stored value is
    // answered as it is.
    if (!lastSet || m_setAgain || !m_control->endsWithTheProcess())
        co_return lastSet;
    // Set before the await, so a read that overlaps this one returns the stored value instead of
    // setting it a second time.
    m_setAgain = true;
    bool setAgain = true;
    try {
        co_await m_control->setEnabled(true);
    } catch (...) {
        setAgain = false;
    }
    // The switch is gone, so m_defaults is not touched any more.
    if (!self)
        co_return false;
    if (!setAgain)
        m_defaults.setBool(lastKnownStateKey, false);
    co_return setAgain;
}

QCoro::Task<bool> DoNotDisturbSwitch::readIsOn()
{
    const QPointer<DoNotDisturbSwitch> self(this);
    const std::optional<QString> before = subtitle();
    co_await m_control->refresh();
    if (!self)
        co_return false;
    notifyIfSubtitleChanged(before);
    auto settingAgain = stateSetAgainIfDue();
    const bool on = co_await settingAgain;
    co_return on;
}

QCoro::Task<void> DoNotDisturbSwitch::setOn(bool on)
{
    const QPointer<DoNotDisturbSwitch> self(this);
    const std::optional<QString> before = subtitle();
    // The failure is held so the subtitle can still be compared before the exception goes on to
    // the caller.
    std::exception_ptr failure;
    try {
        co_await m_control->setEnabled(on);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        if (failure)
            std::rethrow_exception(failure);
        co_return;
    }
    // A listing made on the way may have shown, or cleared, a missing shortcut.
    notifyIfSubtitleChanged(before);
    if (failure)
        std::rethrow_exception(failure);
    // Reached only on success, so a failed set leaves the stored state as it was.
    m_defaults.setBool(lastKnownStateKey, on);
    // Set by the user this launch: a read while its service is away (restarting) keeps it.
    m_setAgain = true;
}

void DoNotDisturbSwitch::notifyIfSubtitleChanged(const std::optional<QString> &before)
{
    if (subtitle() != before)
        Q_EMIT subtitleChanged();
}
