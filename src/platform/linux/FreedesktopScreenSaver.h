#pragma once

#include "platform/ScreenSaverControl.h"

#include <QDBusConnection>

#include <optional>

// The desktop's screen saver through org.freedesktop.ScreenSaver on the session bus,
// falling back to xdg-screensaver where the service does not answer.
class FreedesktopScreenSaver final : public ScreenSaverControl
{
public:
    // Without a connection, the shared session bus once it has been reached (SessionBus).
    explicit FreedesktopScreenSaver(std::optional<QDBusConnection> connection = std::nullopt);

    [[nodiscard]] bool isAvailable() const override;
    QCoro::Task<bool> checkAvailable() override;
    QCoro::Task<bool> isRunning() override;
    QCoro::Task<void> start() override;

private:
    [[nodiscard]] QDBusConnection connection() const;

    std::optional<QDBusConnection> m_connection;
};
