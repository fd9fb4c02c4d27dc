/*
 * Presents the shared focus timer as a toggle. On and off map to the controller's start() and
 * stop(), and both "on" and "counting down" mean that remainingSeconds() is above zero. Subtitle
 * changes are forwarded unchanged.
 */
#include "switches/PomodoroSwitch.h"

#include "switches/PomodoroTimerController.h"

PomodoroSwitch::PomodoroSwitch(PomodoroTimerController &controller, QObject *parent)
    : SwitchToggle(parent)
    , m_controller(controller)
{
    connect(&m_controller, &PomodoroTimerController::subtitleChanged, this, &SwitchToggle::subtitleChanged);
    // The count ticks every second; only its start and end are announced.
    m_wasCountingDown = isCountingDown();
    connect(&m_controller, &PomodoroTimerController::remainingSecondsChanged, this, [this] {
        // remainingSecondsChanged fires on every tick, but only a flip of the above-zero test
        // passes, for example 1 to 0 at completion.
        if (isCountingDown() == m_wasCountingDown)
            return;
        m_wasCountingDown = !m_wasCountingDown;
        Q_EMIT countingDownChanged();
    });
}

std::optional<QString> PomodoroSwitch::subtitle() const
{
    return m_controller.subtitle();
}

bool PomodoroSwitch::isCountingDown() const
{
    return m_controller.remainingSeconds() > 0;
}

QCoro::Task<bool> PomodoroSwitch::readIsOn()
{
    co_return m_controller.remainingSeconds() > 0;
}

QCoro::Task<void> PomodoroSwitch::setOn(bool on)
{
    // Turning on while a period runs replaces it with a fresh default-length one.
    if (on)
        m_controller.start();
    else
        m_controller.stop();
    co_return;
}
