#pragma once

#include <optional>

// The display's warm-colour (blue-light reduction) setting. Used on the main thread only.
class NightShiftControl
{
public:
    virtual ~NightShiftControl() = default;

    // Whether the facility exists here and the display supports it.
    [[nodiscard]] virtual bool isSupported() const = 0;
    // Whether it is enabled now; none when the status couldn't be read.
    [[nodiscard]] virtual std::optional<bool> readEnabled() const = 0;
    // False when the change was not applied.
    virtual bool setEnabled(bool enabled) = 0;
};
