#pragma once

#include <chrono>

#include <sys/types.h>

// Every child Varnelo has started and not yet reaped, by its process group (each child
// leads one of its own, so the group also holds whatever the child starts). Whatever
// ends the application ends these groups first: the quit steps, a termination signal
// (through the quit steps), exit() from anywhere (Qt's X11 connection ending the
// process, for one) through an exit hook, and a fatal signal through the crash handler.
// Each child also asks the kernel, before exec, for SIGKILL when Varnelo dies, which
// covers an end that runs none of our code (SIGKILL, the out-of-memory killer); what the
// child started is ended then by a small guard process, which the kernel tells when
// Varnelo dies and which reads the list from memory shared with it.
//
// A group stays listed only while its leader is unreaped: the zombie keeps the id from
// being reused, so a signal to the group can only reach what the child started. A child
// that ends has what it left in its group ended before it is reaped. A launcher of the
// user's own programs (xdg-email) is never listed: it and what it opens are the user's.
//
// Lock-free and fixed in size, so a signal handler can walk it.
namespace ChildRegistry {

// The most children listed at once; one past that is still started, and still ends
// with the application through the kernel's parent-death signal.
constexpr int capacity = 256;

// Lists the group `leader` leads. Safe from any thread.
void remember(pid_t leader) noexcept;
// Drops it; called before the leader is reaped. Safe from any thread.
void forget(pid_t leader) noexcept;
[[nodiscard]] int count() noexcept;

// Sends `signal` to every listed group. Async-signal-safe.
void signalAll(int signal) noexcept;

// SIGTERM to every listed group; once every leader has exited or `grace` has passed,
// SIGKILL to every group still listed (also of a leader that exited: what it started may
// still run). Blocks for at most `grace`. Leaves the leaders unreaped for their owners.
void endAll(std::chrono::milliseconds grace) noexcept;

// Starts the guard: a process forked from this one that waits, blocking every signal,
// until the kernel tells it this process has died, then sends SIGKILL to every group
// listed at that moment. Call first thing in main(), while the process has one thread
// and before any child is listed; later calls do nothing. Without it (tests, or where
// the fork fails) only the children themselves end with the application.
void guardAgainstAbruptEnd() noexcept;

// Ends every listed group through endAll() when the process calls exit(), whoever
// calls it. Idempotent.
void endAllAtExit() noexcept;

} // namespace ChildRegistry
