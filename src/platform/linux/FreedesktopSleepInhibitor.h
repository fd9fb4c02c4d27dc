#pragma once

#include "platform/DisplaySleepInhibitor.h"

#include <QDBusConnection>

// Keeps the display awake through org.freedesktop.ScreenSaver's Inhibit and UnInhibit
// on the session bus. The service drops our holds itself when our connection closes.
class FreedesktopSleepInhibitor final : public DisplaySleepInhibitor
{
public:
    explicit FreedesktopSleepInhibitor(QDBusConnection connection = QDBusConnection::sessionBus());

    [[nodiscard]] bool isAvailable() const override;
    QCoro::Task<quint32> inhibit() override;
    void release(quint32 hold) override;

private:
    QDBusConnection m_connection;
};
