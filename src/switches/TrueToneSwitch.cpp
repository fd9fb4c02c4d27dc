/*
 * Wraps a True Tone control whose client is created lazily through client(). Availability, reads
 * and writes all go through it, so while creation fails the switch is unavailable, reads off and
 * refuses changes.
 */
#include "switches/TrueToneSwitch.h"

#include "core/SwitchError.h"

TrueToneSwitch::TrueToneSwitch(std::unique_ptr<TrueToneControl> control, QObject *parent)
    : SwitchToggle(parent)
    , m_control(std::move(control))
{}

TrueToneControl *TrueToneSwitch::client() const
{
    if (!m_hasClient)
        m_hasClient = m_control->createClient();
    return m_hasClient ? m_control.get() : nullptr;
}

bool TrueToneSwitch::isAvailable() const
{
    const TrueToneControl *control = client();
    return control && control->isSupported() && control->isAvailableNow();
}

QCoro::Task<bool> TrueToneSwitch::readIsOn()
{
    const TrueToneControl *control = client();
    co_return control && control->isEnabled();
}

QCoro::Task<void> TrueToneSwitch::setOn(bool on)
{
    TrueToneControl *control = client();
    // Throws before touching the control, so an unusable display leaves the setting as it was and
    // the caller gets the reason and a hint.
    if (!control || !control->isSupported() || !control->isAvailableNow())
        throw SwitchError(id(), QStringLiteral("True Tone isn't available on this computer."),
                          QStringLiteral("True Tone requires a True Tone display."));
    control->setEnabled(on);
    co_return;
}
