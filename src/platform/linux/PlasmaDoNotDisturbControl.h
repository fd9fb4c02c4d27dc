#pragma once

#include "platform/DoNotDisturbControl.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>

#include <chrono>
#include <memory>
#include <optional>

// Do Not Disturb on KDE Plasma's notification server: an inhibition asked of the server
// (Inhibit on the notification service, which Plasma adds to the standard one) holds back
// every banner but critical ones, and the server reports itself "Inhibited" while any is
// held. The server lets an inhibition go when its holder leaves the bus, so it lasts only
// as long as this process; the switch sets it again at the next launch.
//
// Inhibitions live in the server process too: plasmashell restarted (after a crash or an
// update) holds none of the earlier ones and numbers its own from the start again. So the
// control follows who owns the service's name: each number is kept with the unique name of
// the server that gave it and is only ever given back to that server, one from a server
// that has gone is dropped, and while the user has it on a new server is asked at once.
class PlasmaDoNotDisturbControl final : public DoNotDisturbControl
{
public:
    static inline const QString service = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString path = QStringLiteral("/org/freedesktop/Notifications");
    static inline const QString interface = QStringLiteral("org.freedesktop.Notifications");

    // `connection` for tests; the shared session bus otherwise.
    explicit PlasmaDoNotDisturbControl(std::optional<QDBusConnection> connection = std::nullopt);
    ~PlasmaDoNotDisturbControl() override;

    // What the last check found; false until one answered.
    [[nodiscard]] bool isAvailable() const override { return m_offered; }
    [[nodiscard]] bool checksAvailabilityLater() const override { return true; }
    // Whether the notification server on the bus reports an "Inhibited" state, which only a
    // server that takes inhibitions has. From then on the server's name is followed.
    QCoro::Task<bool> checkAvailable() override;
    [[nodiscard]] bool endsWithTheProcess() const override { return true; }
    [[nodiscard]] std::optional<QString> setupHint() const override { return std::nullopt; }
    QCoro::Task<> refresh() override { co_return; }
    // Throws "Couldn't change Do Not Disturb." and why: no server, one that didn't answer
    // within a few seconds, or one that refused.
    QCoro::Task<> setEnabled(bool on) override;
    [[nodiscard]] bool lostWhatItSet() const override { return m_lost; }

private:
    // A server's number for an inhibition it holds, and the unique name of that server.
    struct Inhibition {
        uint cookie = 0;
        QString server;
    };

    void follow(const QDBusConnection &bus);
    void ownerChanged(const QString &newOwner);
    // What asking for an inhibition came to: the inhibition, or why there is none.
    struct Attempt {
        std::optional<Inhibition> taken;
        QString whyNot;
        // No server owned the name asked.
        bool noServer = false;
    };
    // Asks `destination` (the service's name, or one server's unique name) for an inhibition
    // and waits up to `limit`. An answer that comes after the limit is kept or given back as
    // adopt() decides.
    QCoro::Task<Attempt> inhibit(QDBusConnection bus, QString destination, std::chrono::milliseconds limit);
    // Keeps a new inhibition as the one held, unless one is held from that server already,
    // the user has turned it off meanwhile, or its server has gone since: then it is given
    // back (or, gone with its server, dropped) and, when still wanted, one is asked again.
    void adopt(const QDBusConnection &bus, const Inhibition &taken);
    void giveBack(const QDBusConnection &bus, const Inhibition &taken);
    // Asks the server now owning the name for an inhibition while the user has it on and
    // none is held; started only from ownerChanged(), adopt() and a late answer to setEnabled().
    QCoro::Task<> takeAgain(QDBusConnection bus);

    std::optional<QDBusConnection> m_connection;
    bool m_offered = false;
    // What the user last asked for.
    bool m_wanted = false;
    bool m_lost = false;
    bool m_takingAgain = false;
    // The inhibition held now.
    std::optional<Inhibition> m_held;
    // The unique name that owns the service, as last heard; none until a change was heard.
    std::optional<QString> m_owner;
    // Its life is the control's: the coroutines check it after each wait.
    std::unique_ptr<QDBusServiceWatcher> m_watcher;
};
