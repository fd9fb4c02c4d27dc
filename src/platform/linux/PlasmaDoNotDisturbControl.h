#pragma once

#include "platform/DoNotDisturbControl.h"

#include <QDBusConnection>

#include <optional>

// Do Not Disturb on KDE Plasma's notification server: an inhibition asked of the server
// (Inhibit on the notification service, which Plasma adds to the standard one) holds back
// every banner but critical ones, and the server reports itself "Inhibited" while any is
// held. The server lets an inhibition go when its holder leaves the bus, so it lasts only
// as long as this process; the switch sets it again at the next launch.
class PlasmaDoNotDisturbControl final : public DoNotDisturbControl
{
public:
    static inline const QString service = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString path = QStringLiteral("/org/freedesktop/Notifications");
    static inline const QString interface = QStringLiteral("org.freedesktop.Notifications");

    // `connection` for tests; the shared session bus otherwise.
    explicit PlasmaDoNotDisturbControl(std::optional<QDBusConnection> connection = std::nullopt);

    // What the last check found; false until one answered.
    [[nodiscard]] bool isAvailable() const override { return m_offered; }
    [[nodiscard]] bool checksAvailabilityLater() const override { return true; }
    // Whether the notification server on the bus reports an "Inhibited" state, which only a
    // server that takes inhibitions has.
    QCoro::Task<bool> checkAvailable() override;
    [[nodiscard]] bool endsWithTheProcess() const override { return true; }
    [[nodiscard]] std::optional<QString> setupHint() const override { return std::nullopt; }
    QCoro::Task<> refresh() override { co_return; }
    // Throws "Couldn't change Do Not Disturb." when the server refuses or isn't there.
    QCoro::Task<> setEnabled(bool on) override;

private:
    std::optional<QDBusConnection> m_connection;
    bool m_offered = false;
    // The server's number for the inhibition held now.
    std::optional<uint> m_cookie;
};
