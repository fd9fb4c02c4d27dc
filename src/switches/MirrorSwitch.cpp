/*
 * Presents MirrorPreviewState as an action tile. Availability asks the state's cameras, the on
 * state is whether the card is shown, and setOn(true) toggles, so it can also hide the card.
 */
#include "switches/MirrorSwitch.h"

#include "platform/CameraAccess.h"
#include "switches/MirrorPreviewState.h"

MirrorSwitch::MirrorSwitch(MirrorPreviewState &state, QObject *parent)
    : SwitchToggle(parent)
    , m_state(state)
{}

bool MirrorSwitch::isAvailable() const
{
    return m_state.camera().hasCamera();
}

QCoro::Task<bool> MirrorSwitch::readIsOn()
{
    co_return m_state.isPresented();
}

QCoro::Task<void> MirrorSwitch::setOn(bool on)
{
    if (on)
        co_await m_state.toggle();
    else
        m_state.setPresented(false);
}
