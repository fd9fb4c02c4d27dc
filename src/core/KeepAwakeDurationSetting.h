#pragma once

#include "core/KeepAwakeDuration.h"

#include <QCoroTask>
#include <QString>

// What the switch store needs of the Keep Awake switch beyond on and off: turning it
// on (or keeping it on) with a chosen duration. Only the Keep Awake switch implements
// it, beside SwitchToggle, and hands it out through SwitchToggle::durationSetting().
class KeepAwakeDurationSetting
{
public:
    // The end of a timed period, in seconds since 1970; absent for no limit.
    static inline const QString expirationKey = QStringLiteral("keepAwake.expiration");

    virtual ~KeepAwakeDurationSetting() = default;

    // Throws like SwitchToggle::setOn.
    virtual QCoro::Task<void> setDuration(KeepAwakeDuration duration) = 0;
};
