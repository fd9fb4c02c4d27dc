#pragma once

#include "platform/DisplaySleepInhibitor.h"

#include <QDBusConnection>

#include <optional>

// Keeps the display awake through org.freedesktop.ScreenSaver's Inhibit and UnInhibit
// on the session bus. The service drops our holds itself when our connection closes.
class FreedesktopSleepInhibitor final : public DisplaySleepInhibitor
{
public:
    // Without a connection, the shared session bus once it has been reached (SessionBus).
    explicit FreedesktopSleepInhibitor(std::optional<QDBusConnection> connection = std::nullopt);

    [[nodiscard]] bool isAvailable() const override;
    QCoro::Task<bool> checkAvailable() override;
    QCoro::Task<quint32> inhibit() override;
    void release(quint32 hold) override;

private:
    [[nodiscard]] QDBusConnection connection() const;

    std::optional<QDBusConnection> m_connection;
};
