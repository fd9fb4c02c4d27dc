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
    const QString name = SwitchIDs::title(id());
    if (!control)
        throw SwitchError(id(), QStringLiteral("%1 isn't available on this computer.").arg(name));
    if (!control->setEnabled(on))
        throw SwitchError(id(), QStringLiteral("Couldn't change %1.").arg(name),
                          QStringLiteral("Try toggling it in the display settings."));
    co_return;
}
