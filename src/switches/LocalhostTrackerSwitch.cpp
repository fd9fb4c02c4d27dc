/*
 * Presents the localhost tracker as a switch tile, reading its on state and subtitle from the
 * shared LocalhostTrackerState and passing on that state's subtitle changes.
 */
#include "switches/LocalhostTrackerSwitch.h"

#include "switches/LocalhostTrackerState.h"

LocalhostTrackerSwitch::LocalhostTrackerSwitch(LocalhostTrackerState &state, QObject *parent)
    : SwitchToggle(parent)
    , m_state(&state)
{
    connect(m_state, &LocalhostTrackerState::subtitleChanged, this, &SwitchToggle::subtitleChanged);
}

bool LocalhostTrackerSwitch::isAvailable() const
{
    return LocalhostTrackerState::isAvailable();
}

std::optional<QString> LocalhostTrackerSwitch::subtitle() const
{
    return m_state->subtitle();
}

QCoro::Task<bool> LocalhostTrackerSwitch::readIsOn()
{
    co_return m_state->isPresented();
}

QCoro::Task<void> LocalhostTrackerSwitch::setOn(bool on)
{
    // On means a tap, so it toggles and hides a shown tracker; off only hides it and never scans.
    if (on)
        co_await m_state->toggle();
    else
        m_state->setPresented(false);
}
