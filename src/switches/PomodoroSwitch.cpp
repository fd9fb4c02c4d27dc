#include "switches/PomodoroSwitch.h"

#include "switches/PomodoroTimerController.h"

PomodoroSwitch::PomodoroSwitch(PomodoroTimerController &controller, QObject *parent)
    : SwitchToggle(parent)
    , m_controller(controller)
{
    connect(&m_controller, &PomodoroTimerController::subtitleChanged, this, &SwitchToggle::subtitleChanged);
}

std::optional<QString> PomodoroSwitch::subtitle() const
{
    return m_controller.subtitle();
}

QCoro::Task<bool> PomodoroSwitch::readIsOn()
{
    co_return m_controller.remainingSeconds() > 0;
}

QCoro::Task<void> PomodoroSwitch::setOn(bool on)
{
    if (on)
        m_controller.start();
    else
        m_controller.stop();
    co_return;
}
