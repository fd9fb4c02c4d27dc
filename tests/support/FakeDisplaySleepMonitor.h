#pragma once

#include "platform/DisplaySleepMonitor.h"

// Displays a test puts to sleep itself, with the desktop reporting them.
class FakeDisplaySleepMonitor : public DisplaySleepMonitor
{
public:
    [[nodiscard]] bool isAvailable() const override { return true; }
    void start() override { m_running = true; }
    void stop() override { m_running = false; }

    [[nodiscard]] bool isRunning() const { return m_running; }

    // A stopped monitor hears nothing, as the real one polls only while it runs.
    void fallAsleep()
    {
        if (m_running)
            Q_EMIT displaysAsleep();
    }

private:
    bool m_running = false;
};
