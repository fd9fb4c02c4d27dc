#pragma once

#include <QObject>

#include <memory>

// Tells when the displays go to sleep (their power saving takes them out of "on"), so
// what is shown on them can be hidden before anyone wakes them again.
class DisplaySleepMonitor : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Never null: where the desktop does not report its displays' power (Wayland, an X
    // server without DPMS) the monitor is there but not available and stays silent.
    static std::unique_ptr<DisplaySleepMonitor> create();

    [[nodiscard]] virtual bool isAvailable() const = 0;
    // Watching costs a little work now and then, so it runs only between these.
    virtual void start() = 0;
    virtual void stop() = 0;

Q_SIGNALS:
    // The displays left "on" for a power-saving level since they were last seen on.
    void displaysAsleep();
};
