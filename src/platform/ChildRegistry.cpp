#include "platform/ChildRegistry.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// 0 marks a free slot; pids are positive. Moved into memory shared with the guard
// process once there is one.
std::array<std::atomic<pid_t>, ChildRegistry::capacity> ownSlots{};
std::atomic<std::atomic<pid_t> *> slots{ownSlots.data()};

// Every slot, wherever they are.
struct Listed {
    [[nodiscard]] std::atomic<pid_t> *begin() const noexcept { return slots.load(); }
    [[nodiscard]] std::atomic<pid_t> *end() const noexcept { return slots.load() + ChildRegistry::capacity; }
};
constexpr Listed listed;

// How long grace the exit hook gives: exit() holds up whoever called it, so short.
constexpr auto exitGrace = 500ms;

void signalGroup(pid_t leader, int signal) noexcept
{
    // The direct signal covers a child that moved itself out of its group.
    if (::kill(-leader, signal) != 0)
        ::kill(leader, signal);
}

// Whether the leader has exited, without reaping it: its owner reaps it.
bool hasExited(pid_t leader) noexcept
{
    siginfo_t info{};
    int status = 0;
    do {
        status = ::waitid(P_PID, static_cast<id_t>(leader), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (status != 0 && errno == EINTR);
    // Not our child (any more): nothing to wait for.
    if (status != 0)
        return true;
    return info.si_pid == leader;
}

extern "C" void endAllOnExit()
{
    ChildRegistry::endAll(exitGrace);
}

} // namespace

void ChildRegistry::remember(pid_t leader) noexcept
{
    if (leader <= 0)
        return;
    for (std::atomic<pid_t> &slot : listed) {
        pid_t expected = 0;
        if (slot.compare_exchange_strong(expected, leader))
            return;
    }
}

void ChildRegistry::forget(pid_t leader) noexcept
{
    if (leader <= 0)
        return;
    for (std::atomic<pid_t> &slot : listed) {
        pid_t expected = leader;
        if (slot.compare_exchange_strong(expected, 0))
            return;
    }
}

int ChildRegistry::count() noexcept
{
    int listedNow = 0;
    for (const std::atomic<pid_t> &slot : listed)
        listedNow += slot.load() != 0 ? 1 : 0;
    return listedNow;
}

void ChildRegistry::signalAll(int signal) noexcept
{
    for (const std::atomic<pid_t> &slot : listed) {
        if (const pid_t leader = slot.load(); leader > 0)
            signalGroup(leader, signal);
    }
}

void ChildRegistry::endAll(std::chrono::milliseconds grace) noexcept
{
    if (count() == 0)
        return;
    signalAll(SIGTERM);
    // Polled: the leaders' exits come to their owners' event loops, which do not run
    // while this waits.
    constexpr auto step = 10ms;
    const timespec pause{0, std::chrono::nanoseconds(step).count()};
    for (auto waited = 0ms; waited < grace; waited += step) {
        bool running = false;
        for (const std::atomic<pid_t> &slot : listed) {
            if (const pid_t leader = slot.load(); leader > 0 && !hasExited(leader)) {
                running = true;
                break;
            }
        }
        if (!running)
            break;
        ::nanosleep(&pause, nullptr);
    }
    signalAll(SIGKILL);
}

void ChildRegistry::guardAgainstAbruptEnd() noexcept
{
    static std::atomic_bool guarded{false};
    if (guarded.exchange(true) || count() > 0)
        return;
    void *shared = ::mmap(nullptr, sizeof(std::atomic<pid_t>) * capacity, PROT_READ | PROT_WRITE,
                          MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED)
        return;
    // Zero-filled by the kernel: every slot starts free.
    auto *sharedSlots = static_cast<std::atomic<pid_t> *>(shared);
    const pid_t application = ::getpid();
    // No signal reaches the guard but the ones it waits for, from its first instruction.
    sigset_t allSignals;
    sigfillset(&allSignals);
    sigset_t previous;
    ::pthread_sigmask(SIG_BLOCK, &allSignals, &previous);
    const pid_t guard = ::fork();
    if (guard == 0) {
        // Holds no terminal or pipe of the application's open.
        const int nothing = ::open("/dev/null", O_RDWR);
        for (int fd = 0; fd < 3 && nothing >= 0; ++fd)
            ::dup2(nothing, fd);
        ::prctl(PR_SET_NAME, "varnelo-guard");
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // Only the application's end counts: a stray signal while it runs is ignored.
        while (::getppid() == application) {
            int received = 0;
            ::sigwait(&allSignals, &received);
        }
        for (int slot = 0; slot < capacity; ++slot) {
            if (const pid_t leader = sharedSlots[slot].load(); leader > 0)
                signalGroup(leader, SIGKILL);
        }
        ::_exit(0);
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (guard < 0) {
        ::munmap(shared, sizeof(std::atomic<pid_t>) * capacity);
        return;
    }
    slots.store(sharedSlots);
}

void ChildRegistry::endAllAtExit() noexcept
{
    static std::once_flag registered;
    std::call_once(registered, [] { std::atexit(&endAllOnExit); });
}
