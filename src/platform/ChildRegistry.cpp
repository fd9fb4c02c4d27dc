#include "platform/ChildRegistry.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// 0 marks a free slot; pids are positive.
std::array<std::atomic<pid_t>, ChildRegistry::capacity> listed{};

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

void ChildRegistry::endAllAtExit() noexcept
{
    static std::once_flag registered;
    std::call_once(registered, [] { std::atexit(&endAllOnExit); });
}
