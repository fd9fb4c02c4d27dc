#pragma once

// Whether the process is a test executable. Only the test harness's own main()
// marks it; there is deliberately no environment variable, so a user's launch can
// never make the secret stores fall back to memory and lose secrets at exit.
class TestEnvironment
{
public:
    [[nodiscard]] static bool isRunningTests();
    static void markRunningTests();
};
