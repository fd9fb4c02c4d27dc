#pragma once

#include "core/SwitchID.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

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
    // Text under the title on the tile, if any.
    [[nodiscard]] virtual std::optional<QString> subtitle() const { return std::nullopt; }

    // The live state read from the system; never fails.
    virtual QCoro::Task<bool> readIsOn() = 0;
    // Changes the system. Throws SwitchError for a failure the user must see,
    // SwitchNoopError to stop silently, or any other exception.
    virtual QCoro::Task<void> setOn(bool on) = 0;

Q_SIGNALS:
    // The subtitle changed (a countdown, a server count).
    void subtitleChanged();
};
