#pragma once

#include "core/KeepAwakeDuration.h"

#include <QCoroTask>

// What the switch store needs of the Keep Awake switch beyond on and off: turning it
// on (or keeping it on) with a chosen duration. Only the Keep Awake switch implements
// it, beside SwitchToggle.
class KeepAwakeDurationSetting
{
public:
    virtual ~KeepAwakeDurationSetting() = default;

    // Throws like SwitchToggle::setOn.
    virtual QCoro::Task<void> setDuration(KeepAwakeDuration duration) = 0;
};
