#pragma once

#include "platform/ScreenSaverControl.h"

#include <QDBusConnection>

// The desktop's screen saver through org.freedesktop.ScreenSaver on the session bus,
// falling back to xdg-screensaver where the service does not answer.
class FreedesktopScreenSaver final : public ScreenSaverControl
{
public:
    explicit FreedesktopScreenSaver(QDBusConnection connection = QDBusConnection::sessionBus());

    [[nodiscard]] bool isAvailable() const override;
    QCoro::Task<bool> isRunning() override;
    QCoro::Task<void> start() override;

private:
    QDBusConnection m_connection;
};
