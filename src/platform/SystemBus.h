#pragma once

#include <QCoroTask>
#include <QDBusConnection>

#include <chrono>

// The system bus, reached without the GUI thread ever waiting on it, as the session bus
// is (SessionBus.h): Qt waits up to 25 s for a bus that accepts the connection and never
// answers, and holds every other connection of the process back meanwhile. So a worker
// thread first asks the bus for its greeting on a connection of its own, and only a bus
// that answered is handed to Qt. What needs the bus (logind's lock triggers) joins once
// it has answered; a bus that never does leaves those sources silent.
namespace SystemBus {

// How long the worker waits for the greeting: as long as Qt itself would.
constexpr std::chrono::milliseconds answerLimit{25000};

// Starts the attempt; later calls do nothing. Needs the application object.
void startConnecting();
// Whether the attempt has started and not yet ended.
[[nodiscard]] bool isPending();
// Starts the attempt when needed and resolves on the calling thread's event loop once it
// has ended: whether the bus is connected.
QCoro::Task<bool> settled();
// The shared system bus once the attempt has ended with it connected; otherwise one that
// is not connected, so a call fails at once instead of waiting. Never reaches for the bus
// itself.
[[nodiscard]] QDBusConnection connection();

} // namespace SystemBus
