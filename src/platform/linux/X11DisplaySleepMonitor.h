#pragma once

#include "platform/DisplaySleepMonitor.h"

#include <QTimer>

#include <chrono>
#include <functional>

// The X server's DPMS power level. DPMS announces no change of level, so the level is
// asked for on a timer while the monitor runs.
class X11DisplaySleepMonitor : public DisplaySleepMonitor
{
    Q_OBJECT

public:
    // Answers whether the displays are in a power-saving level right now.
    using Probe = std::function<bool()>;

    // Null without an X11 connection or without the DPMS extension.
    static std::unique_ptr<X11DisplaySleepMonitor> create(std::chrono::milliseconds interval = std::chrono::seconds(5));

    X11DisplaySleepMonitor(Probe displaysAsleep, std::chrono::milliseconds interval, QObject *parent = nullptr);

    [[nodiscard]] bool isAvailable() const override { return true; }
    void start() override;
    void stop() override;

private:
    void poll();

    Probe m_probe;
    QTimer m_timer;
    bool m_asleep = false;
};
