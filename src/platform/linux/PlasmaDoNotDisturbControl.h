#pragma once

#include "platform/DoNotDisturbControl.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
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
// that has gone is dropped, and while the user has it on a new server is asked at once. One
// Inhibit is out at a time, so a server never holds two of the app's. A new server that
// refuses ends the user's Do Not Disturb: the switch shows off, at once where it is shown, and
// no later server is asked until the user turns it on again.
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
    // The one Inhibit out at a time. Whoever sees its answer first settles it, once.
    struct Asking {
        quint64 number = 0;
        QDBusPendingCall pending;
        // A setEnabled() waits for its answer, and reports what it comes to itself.
        bool byUser = false;
    };

    void follow(const QDBusConnection &bus);
    void ownerChanged(const QString &newOwner);
    // Sends the one Inhibit out, which is settled as soon as its answer comes.
    Asking sendInhibit(const QDBusConnection &bus, const QString &destination, bool byUser);
    // The answer to the Inhibit out now, sending one to `destination` first when none is: a
    // second ask while one is unanswered waits for that one, so a server never sees two.
    // None when it hasn't come within `limit`; it is still settled when it comes.
    QCoro::Task<std::optional<QDBusMessage>> askForInhibition(QDBusConnection bus, QString destination,
                                                              std::chrono::milliseconds limit);
    // What an answer to the Inhibit out comes to: a number is kept or given back as adopt()
    // decides; a refusal from the server now owning the name ends what the user had on,
    // which the tile then shows; and a server that came meanwhile is asked in its turn. An
    // inhibition lost or taken again that no setEnabled() waited for is told to the handler.
    void settle(const QDBusConnection &bus, quint64 number, const QDBusMessage &reply);
    // Keeps a new inhibition as the one held, unless one is held already, the user has
    // turned it off meanwhile, or its server no longer owns the name: then it is given back
    // to the server that gave it.
    void adopt(const QDBusConnection &bus, const Inhibition &taken);
    void giveBack(const QDBusConnection &bus, const Inhibition &taken);
    // Asks the server owning the name for an inhibition while the user has it on, none is
    // held and none is asked for; started only from ownerChanged(), settle() and a late
    // answer to setEnabled(false).
    void takeAgainIfDue(const QDBusConnection &bus);

    std::optional<QDBusConnection> m_connection;
    bool m_offered = false;
    // What the user last asked for, until a new server refused it.
    bool m_wanted = false;
    bool m_lost = false;
    // The inhibition held now.
    std::optional<Inhibition> m_held;
    std::optional<Asking> m_asking;
    quint64 m_asked = 0;
    // The name changed owner while an Inhibit was out: its answer is no refusal from the
    // server now there, and that server is asked once it has come.
    bool m_ownerChangedWhileAsking = false;
    // The unique name that owns the service, as last heard; none until a change was heard.
    std::optional<QString> m_owner;
    // Its life is the control's: the coroutines check it after each wait.
    std::unique_ptr<QDBusServiceWatcher> m_watcher;
};
