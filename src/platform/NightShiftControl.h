#pragma once

#include "platform/ServiceAppearance.h"

#include <QCoroTask>

#include <optional>

// The display's warm-colour (blue-light reduction) setting. Used on the main thread only.
class NightShiftControl : public ServiceAppearance
{
public:
    virtual ~NightShiftControl() = default;

    // Whether the facility exists here and the display supports it.
    [[nodiscard]] virtual bool isSupported() const = 0;
    // True where only a desktop service can say so: checkSupported() is asked then,
    // without anyone waiting on it, and isSupported() answers what it last found.
    [[nodiscard]] virtual bool checksSupportLater() const { return false; }
    virtual QCoro::Task<bool> checkSupported() { co_return isSupported(); }
    // Whether it is enabled now; none when the status couldn't be read.
    virtual QCoro::Task<std::optional<bool>> readEnabled() = 0;
    // False when the change was not applied.
    virtual QCoro::Task<bool> setEnabled(bool enabled) = 0;
};
