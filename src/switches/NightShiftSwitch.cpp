/*
 * Adapts a NightShiftControl to the switch interface. Availability and its deferred check pass
 * straight to the control. Reading and setting go through client(), which hands out the control
 * only once isSupported() has answered true. A failed or impossible change reaches the caller as a
 * SwitchError naming the switch's title.
 */
#include "switches/NightShiftSwitch.h"

#include "core/SwitchError.h"

NightShiftSwitch::NightShiftSwitch(std::unique_ptr<NightShiftControl> control, QObject *parent)
    : SwitchToggle(parent)
    , m_control(std::move(control))
{
    // Forwards the control's service-appeared callback as the switch's serviceAppeared signal; the
    // lambda captures this, and the switch owns the control that holds it.
    m_control->setServiceAppearedHandler([this] { Q_EMIT serviceAppeared(); });
}

bool NightShiftSwitch::isAvailable() const
{
    return m_control->isSupported();
}

bool NightShiftSwitch::checksAvailabilityLater() const
{
    return m_control->checksSupportLater();
}

QCoro::Task<bool> NightShiftSwitch::checkAvailability()
{
    auto checking = m_control->checkSupported();
    const bool supported = co_await checking;
    co_return supported;
}

NightShiftControl *NightShiftSwitch::client()
{
    // The flag is sticky: once isSupported() has returned true, later calls hand out the control
    // without asking again.
    if (!m_hasClient && m_control->isSupported())
        m_hasClient = true;
    return m_hasClient ? m_control.get() : nullptr;
}

QCoro::Task<bool> NightShiftSwitch::readIsOn()
{
    NightShiftControl *control = client();
    if (!control)
        co_return false;
    auto reading = control->readEnabled();
    const std::optional<bool> enabled = co_await reading;
    // A status that cannot be read (nullopt) counts as off.
    co_return enabled.value_or(false);
}

QCoro::Task<void> NightShiftSwitch::setOn(bool on)
{
    NightShiftControl *control = client();
    const QString name = SwitchIDs::title(id());
    // An unsupported display is reported by throwing, not by returning quietly.
    if (!control)
        throw SwitchError(id(), QStringLiteral("%1 isn't available on this computer.").arg(name));
    auto setting = control->setEnabled(on);
    const bool applied = co_await setting;
    // A false answer from setEnabled becomes an error whose hint points to the display settings.
    if (!applied)
        throw SwitchError(id(), QStringLiteral("Couldn't change %1.").arg(name),
                          QStringLiteral("Try toggling it in the display settings."));
}
