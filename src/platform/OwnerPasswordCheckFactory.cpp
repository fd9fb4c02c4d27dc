/*
 * Each call makes a new PamPasswordCheck, with no platform branch.
 */
#include "platform/OwnerPasswordCheck.h"

#include "platform/linux/PamPasswordCheck.h"

std::shared_ptr<OwnerPasswordCheck> makeSystemOwnerPasswordCheck()
{
    return std::make_shared<PamPasswordCheck>();
}
