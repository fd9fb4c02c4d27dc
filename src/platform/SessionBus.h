#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QDBusConnection>

#include <chrono>
#include <optional>

// The session bus, reached without the GUI thread ever waiting on it.
//
// Qt connects to a bus on its own D-Bus thread while the caller waits, and the caller
// waits until the bus has answered its greeting: up to 25 s for a bus that accepts the
// connection and never answers. Meanwhile every other D-Bus connection of the process,
// the system bus's too, queues behind it. So the first connection is made once, from a
// worker thread, and code on the GUI thread reaches the session bus through connection(),
// which holds a connection that is not connected until that attempt has ended.
namespace SessionBus {

// Whether the bus at `address` completes its greeting within `limit`; blocks the caller
// for at most that long. Uses a connection of its own, closed again at once.
[[nodiscard]] bool answersWithin(const QByteArray &address, std::chrono::milliseconds limit);
// Before the application object exists. Qt's accessibility bridge and tray lookup, GLib
// and the secret-service library each reach for the session bus on the GUI thread and
// wait up to 25 s on a bus that stays silent. So when the bus named in the environment
// does not answer within `limit`, this process's DBUS_SESSION_BUS_ADDRESS is pointed at
// no bus, and every one of them learns at once that there is none; false then. Such a bus
// is still waited for (see isAwaited()): a bus busy at login answers seconds later.
bool keepOnlyIfItAnswers(std::chrono::milliseconds limit);

// Starts the attempt; later calls do nothing. Needs the application object. For a bus that
// did not answer in time the attempt lasts until it answers, however long that is; then
// the environment names it again, for GLib and the secret-service library.
void startConnecting();
// Whether the attempt has started and not yet ended (and, for a bus that did not answer in
// time, from then until it answers).
[[nodiscard]] bool isPending();
// Whether the bus did not answer in time and is still waited for. What must not wait (the
// tray, the lock triggers) goes on without it meanwhile and takes it up once settled().
[[nodiscard]] bool isAwaited();
// Starts the attempt when needed and resolves on the calling thread's event loop once it
// has ended: whether the bus is connected. For a bus that did not answer in time, once it
// answers.
QCoro::Task<bool> settled();
// settled(), waited for at most `limit`: none when the attempt has not ended by then.
QCoro::Task<std::optional<bool>> settledWithin(std::chrono::milliseconds limit);
// The session bus once the attempt has ended; while it is pending one that is not
// connected, so a call fails at once instead of waiting. Before any attempt it is the
// shared session bus, reached by the caller itself (tests and tools that never start one).
// A bus that answered late is on a connection of its own: Qt keeps the shared one failed.
[[nodiscard]] QDBusConnection connection();

// GLib's shared connection to the session bus, which the desktop's settings backend
// (dconf) and the Secret Service client use inside this process, raises SIGTERM when the
// bus goes away, ending the process without its quit steps; the bus going away is not a
// reason for Varnelo to end. This turns that off for the life of the process. Asynchronous
// (it never waits on the bus); call it before anything else uses the bus. Once it has
// worked, later calls do nothing; while there is no bus, a later call asks again.
void keepFromEndingTheProcess();
// Whether GLib's connection is set up not to end the process (false until the
// asynchronous connection is made, and always where there is none).
[[nodiscard]] bool isKeptFromEndingTheProcess();

} // namespace SessionBus
