#include "platform/Facilities.h"

#include "platform/TestEnvironment.h"

Facilities facilitiesForThisProcess()
{
    return TestEnvironment::isRunningTests() ? Facilities::inMemory : Facilities::machine;
}
