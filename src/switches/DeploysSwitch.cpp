/*
 * Presents DeployWatching as a toggle: its enabled flag is the state, its subtitle the line, and
 * its changed signal becomes subtitleChanged.
 */
#include "switches/DeploysSwitch.h"

DeploysSwitch::DeploysSwitch(DeployWatching &watching, QObject *parent)
    : SwitchToggle(parent)
    , m_watching(&watching)
{
    connect(&watching, &DeployWatching::changed, this, &SwitchToggle::subtitleChanged);
}

std::optional<QString> DeploysSwitch::subtitle() const
{
    // If the watching object is gone, there is no subtitle, reads say off, and writes do nothing.
    if (!m_watching)
        return std::nullopt;
    return m_watching->subtitle();
}

QCoro::Task<bool> DeploysSwitch::readIsOn()
{
    co_return m_watching && m_watching->isEnabled();
}

QCoro::Task<void> DeploysSwitch::setOn(bool on)
{
    if (m_watching)
        m_watching->setEnabled(on);
    co_return;
}
