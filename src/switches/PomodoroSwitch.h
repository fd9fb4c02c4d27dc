#pragma once

#include "core/SwitchToggle.h"

class PomodoroTimerController;

// The tile of the focus timer: on starts a 25-minute focus period, off cancels it,
// and the subtitle shows the time left.
class PomodoroSwitch : public SwitchToggle
{
    Q_OBJECT

public:
    explicit PomodoroSwitch(PomodoroTimerController &controller, QObject *parent = nullptr);

    [[nodiscard]] SwitchID id() const override { return SwitchID::pomodoro; }
    [[nodiscard]] SwitchKind kind() const override { return SwitchKind::toggle; }
    [[nodiscard]] bool isAvailable() const override { return true; }
    [[nodiscard]] std::optional<QString> subtitle() const override;
    // A focus period is running.
    [[nodiscard]] bool isCountingDown() const override;

    QCoro::Task<bool> readIsOn() override;
    QCoro::Task<void> setOn(bool on) override;

private:
    PomodoroTimerController &m_controller;
    bool m_wasCountingDown = false;
};
