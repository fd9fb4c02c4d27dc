#pragma once

#include <QCoroTask>

// One on/off setting of the desktop behind a switch: whether the desktop icons are
// hidden, whether the appearance is dark, whether Stage Manager is on. Used on the
// main thread only.
class DesktopSetting
{
public:
    virtual ~DesktopSetting() = default;

    // Whether this machine has the setting at all; a switch without it is left out.
    [[nodiscard]] virtual bool isAvailable() const = 0;
    // The live value; never fails, anything unreadable reads as off.
    virtual QCoro::Task<bool> isOn() = 0;
    // Throws a UserError the user must see, or the process runner's errors unchanged.
    virtual QCoro::Task<> setOn(bool on) = 0;
};
