#pragma once

#include "core/SwitchID.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

class KeepAwakeDurationSetting;

// What every switch implements. Each switch is one long-lived object owned by the
// switch store and used on the main thread only.
class SwitchToggle : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~SwitchToggle() override = default;

    [[nodiscard]] virtual SwitchID id() const = 0;
    [[nodiscard]] virtual SwitchKind kind() const { return SwitchKind::toggle; }
    // Whether this machine supports the switch; asked once, when the store is built.
    [[nodiscard]] virtual bool isAvailable() const = 0;
    // True for a switch that only a desktop service can say is supported (a sound
    // server, a D-Bus service). The store then asks checkAvailability() instead of
    // isAvailable(), without waiting for the answer, so a service that answers late or
    // never holds up no one; the switch is shown once the check answers true. A switch
    // whose check answered no is checked again each time it says serviceAppeared().
    [[nodiscard]] virtual bool checksAvailabilityLater() const { return false; }
    virtual QCoro::Task<bool> checkAvailability() { co_return isAvailable(); }
    // Text under the title on the tile, if any.
    [[nodiscard]] virtual std::optional<QString> subtitle() const { return std::nullopt; }
    // Whether the switch, while on, runs towards a set end (a timed hold, a focus period);
    // its subtitle is then drawn as a countdown.
    [[nodiscard]] virtual bool isCountingDown() const { return false; }
    // The switch's duration setting when it can be turned on for a chosen time, else null.
    [[nodiscard]] virtual KeepAwakeDurationSetting *durationSetting() { return nullptr; }

    // The live state read from the system; never fails.
    virtual QCoro::Task<bool> readIsOn() = 0;
    // Changes the system. Throws SwitchError for a failure the user must see,
    // SwitchNoopError to stop silently, or any other exception.
    virtual QCoro::Task<void> setOn(bool on) = 0;

Q_SIGNALS:
    // The subtitle changed (a countdown, a server count).
    void subtitleChanged();
    // isCountingDown() changed (a timed period or a focus period started or ended).
    void countingDownChanged();
    // The live state may have changed without this switch being asked (its desktop service
    // ended, or took again, what the switch set): a read now may answer otherwise.
    void stateChanged();
    // The desktop service behind the switch came onto the bus (started after the app, or
    // again): what checkAvailability() answers may have changed.
    void serviceAppeared();
};
