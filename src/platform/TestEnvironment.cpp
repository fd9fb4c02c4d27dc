/*
 * A process-wide flag, false until markRunningTests sets it; relaxed ordering suffices for a lone
 * boolean.
 */
#include "platform/TestEnvironment.h"

#include <atomic>

namespace {
std::atomic_bool s_runningTests{false};
}

bool TestEnvironment::isRunningTests()
{
    return s_runningTests.load(std::memory_order_relaxed);
}

void TestEnvironment::markRunningTests()
{
    s_runningTests.store(true, std::memory_order_relaxed);
}
