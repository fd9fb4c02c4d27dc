#include "switches/NightShiftSwitch.h"

#include "core/SwitchError.h"

NightShiftSwitch::NightShiftSwitch(std::unique_ptr<NightShiftControl> control, QObject *parent)
    : SwitchToggle(parent)
    , m_control(std::move(control))
{}

bool NightShiftSwitch::isAvailable() const
{
    return m_control->isSupported();
}

NightShiftControl *NightShiftSwitch::client()
{
    if (!m_hasClient && m_control->isSupported())
        m_hasClient = true;
    return m_hasClient ? m_control.get() : nullptr;
}

QCoro::Task<bool> NightShiftSwitch::readIsOn()
{
    NightShiftControl *control = client();
    co_return control && control->readEnabled().value_or(false);
}

QCoro::Task<void> NightShiftSwitch::setOn(bool on)
{
    NightShiftControl *control = client();
    if (!control)
        throw SwitchError(id(), QStringLiteral("Night Shift isn't available on this computer."));
    if (!control->setEnabled(on))
        throw SwitchError(id(), QStringLiteral("Couldn't change Night Shift."),
                          QStringLiteral("Try toggling it in the display settings."));
    co_return;
}
