#pragma once

#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QString>
#include <QVariant>

#include <chrono>
#include <optional>

// What the Plasma controls share to reach Plasma's services on the session bus.
namespace PlasmaBus {

// How long a change, or a read, waits for a Plasma service before it gives up. A
// plasmashell or KWin that holds its name on the bus but doesn't answer (hung, or busy
// loading) would otherwise hold the switch for D-Bus's own 25 s.
inline constexpr std::chrono::milliseconds answerLimit{3000};
// How long a call whose answer changes something stays out after answerLimit has passed,
// so a late answer can still be seen and undone (a cookie that came after the user was told
// the change failed). One that doesn't come by then never will.
inline constexpr int lateAnswerLimitMs = 120'000;

// The connection given (tests), or the shared session bus once it has been reached;
// none when it cannot be reached.
QCoro::Task<std::optional<QDBusConnection>> reach(std::optional<QDBusConnection> given);
// The answer to a call sent with asyncCall(call, lateAnswerLimitMs), or none when it hasn't
// come within `limit`; `pending` still gets it later then.
QCoro::Task<std::optional<QDBusMessage>> answerWithin(QDBusPendingCall pending, std::chrono::milliseconds limit);
// Whether an error answer says no one owns the name (or the unique name has left the bus).
[[nodiscard]] bool isNoOwner(const QDBusMessage &reply);
// Whether an error answer says the service didn't answer in time.
[[nodiscard]] bool isNoAnswer(const QDBusMessage &reply);
// One property of a service's object, read without blocking; none when the service is
// not there or answers with an error or no value, or not within answerLimit.
QCoro::Task<std::optional<QVariant>> readProperty(QDBusConnection connection, QString service, QString path,
                                                  QString interface, QString property);

} // namespace PlasmaBus
