#pragma once

// The display's ambient-light colour adaptation. The other calls need a client that
// createClient() made first. Used on the main thread only.
class TrueToneControl
{
public:
    virtual ~TrueToneControl() = default;

    // Makes the client if the facility exists here; true once one exists.
    virtual bool createClient() = 0;
    // The display supports the adaptation.
    [[nodiscard]] virtual bool isSupported() const = 0;
    // The adaptation can be used at this moment.
    [[nodiscard]] virtual bool isAvailableNow() const = 0;
    [[nodiscard]] virtual bool isEnabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
};
