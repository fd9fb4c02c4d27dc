#pragma once

#include "core/SwitchToggle.h"
#include "platform/TrueToneControl.h"

#include <memory>

// True Tone: the display's colours adapted to the ambient light. Unlike Night
// Shift its availability depends on the moment (an external display, say), so a
// change asks again whether it can be used now.
class TrueToneSwitch final : public SwitchToggle
{
    Q_OBJECT

public:
    explicit TrueToneSwitch(std::unique_ptr<TrueToneControl> control, QObject *parent = nullptr);

    [[nodiscard]] SwitchID id() const override { return SwitchID::trueTone; }
    [[nodiscard]] bool isAvailable() const override;
    // Off without a client.
    QCoro::Task<bool> readIsOn() override;
    QCoro::Task<void> setOn(bool on) override;

private:
    // The control once its client exists; the client is made at most once, and a
    // failed attempt is tried again on the next call.
    TrueToneControl *client() const;

    std::unique_ptr<TrueToneControl> m_control;
    mutable bool m_hasClient = false;
};
