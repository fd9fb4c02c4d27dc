#pragma once

#include "core/SwitchToggle.h"
#include "platform/ScreenSaverControl.h"

#include <memory>

// Starts the system screen saver. An action: on starts it, off does nothing (the screen
// saver ends on user input), and the tile reads on while it runs.
class ScreenSaverSwitch final : public SwitchToggle
{
    Q_OBJECT

public:
    ScreenSaverSwitch(std::unique_ptr<ScreenSaverControl> screenSaver, SwitchKind kind, QObject *parent = nullptr);

    [[nodiscard]] SwitchID id() const override { return SwitchID::screenSaver; }
    [[nodiscard]] SwitchKind kind() const override { return m_kind; }
    [[nodiscard]] bool isAvailable() const override;
    // Asked of the desktop service, which may answer late.
    [[nodiscard]] bool checksAvailabilityLater() const override { return true; }
    QCoro::Task<bool> checkAvailability() override;

    QCoro::Task<bool> readIsOn() override;
    QCoro::Task<void> setOn(bool on) override;

private:
    std::unique_ptr<ScreenSaverControl> m_screenSaver;
    SwitchKind m_kind;
};
