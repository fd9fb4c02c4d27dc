#pragma once

#include <QObject>
#include <QPoint>

#include <memory>

// Watches mouse-button presses anywhere on the desktop, in other applications too,
// without taking them away from where they go. The floating panel closes on a click
// elsewhere even where no window manager moves the focus.
class GlobalClickMonitor : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Null where the display server shows no application the others' clicks
    // (Wayland, offscreen); the panel then closes when it loses the focus.
    static std::unique_ptr<GlobalClickMonitor> create();

    virtual void start() = 0;
    virtual void stop() = 0;

Q_SIGNALS:
    // A primary, middle or secondary button went down at this global position.
    void pressed(const QPoint &globalPosition);
};
