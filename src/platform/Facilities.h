#pragma once

// Which implementations the process's facilities get: the machine's own (its keyring,
// the preference file, the desktop's services), or in-memory stand-ins under the test
// harness. The app asks once, where it builds its objects, and hands the answer to the
// factories; only the test harness's own main() marks a test run, so a user's launch
// always gets the machine's.
enum class Facilities { machine, inMemory };

[[nodiscard]] Facilities facilitiesForThisProcess();
