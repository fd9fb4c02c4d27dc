#include "SwitchRegistry.h"

std::vector<std::unique_ptr<SwitchToggle>> SwitchRegistry::makeAll()
{
    // Each switch class is added here, in canonical order, as it is built; until then
    // the panel shows no switch rather than one that does nothing.
    std::vector<std::unique_ptr<SwitchToggle>> switches;
    return switches;
}
