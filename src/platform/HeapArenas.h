#pragma once

#include <chrono>

// How the C library's allocator is shared between this process's threads.
//
// By default it gives threads arenas of their own, up to eight per processor, so that
// threads allocating at once need not wait for each other. Varnelo's work moves between
// threads: a load of the codes runs on whichever pool thread is free, the main thread
// keeps what it built until the codes lock, and the next load runs on another thread.
// With an arena per thread, what the loads build and keep is spread over the arenas of
// every thread that ran one, and each arena keeps the pages any of it shares with blocks
// still in use: the process grows with unlock after unlock, though what it holds does
// not. With one arena, each load reuses the space the last one left. The process seldom
// allocates on several threads at once, and each thread's small cache of freed blocks
// spares it most of the waiting.
namespace HeapArenas {

// All threads allocate from one arena. Called before a second thread exists, since a
// thread keeps the arena it was given.
void shareOne();

// Idle threads of the shared worker pool end once they have waited `idle` for work, not
// after the toolkit's 30 s. What a thread frees it first keeps in a cache of its own, which
// goes back to the arena only when the thread ends; an unlock runs its parts on several
// pool threads at once, so while unlocks came less than 30 s apart, each one filled those
// caches a little more, for as long as the pool kept them.
void endIdleWorkersAfter(std::chrono::milliseconds idle);

// The app's choice: its work comes in bursts (an unlock, a backup, a scan) minutes apart,
// and a worker kept idle between them only holds memory.
inline constexpr std::chrono::seconds idleWorkerLifetime{2};

} // namespace HeapArenas
