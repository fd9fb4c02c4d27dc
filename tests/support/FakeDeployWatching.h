#pragma once

#include "core/DeployWatching.h"

// Deploy watching with no platform behind it: remembers the switch, says whether it is
// on, and tells observers only of real changes, as the process-wide state does.
class FakeDeployWatching final : public DeployWatching
{
public:
    using DeployWatching::DeployWatching;

    [[nodiscard]] bool isEnabled() const override { return m_isEnabled; }
    void setEnabled(bool enabled) override
    {
        ++m_setCount;
        if (m_isEnabled == enabled)
            return;
        m_isEnabled = enabled;
        Q_EMIT changed();
    }
    [[nodiscard]] QString subtitle() const override
    {
        return m_isEnabled ? QStringLiteral("Set up in Settings") : QStringLiteral("Watch deploys");
    }

    // How often the switch was set, whether or not it changed.
    [[nodiscard]] int setCount() const { return m_setCount; }

private:
    bool m_isEnabled = false;
    int m_setCount = 0;
};
