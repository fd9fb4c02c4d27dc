#pragma once

#include "core/SwitchID.h"
#include "platform/UserError.h"

#include <QUuid>

#include <optional>

// A failed switch action the user must see, shown as an alert. Every value gets a
// fresh id, so two failures with the same text are still two alerts.
class SwitchError : public UserError
{
public:
    SwitchError(SwitchID switchID, const QString &message, std::optional<QString> recovery = std::nullopt)
        : UserError(message, std::move(recovery))
        , m_id(QUuid::createUuid())
        , m_switchID(switchID)
    {}

    [[nodiscard]] QUuid id() const { return m_id; }
    [[nodiscard]] SwitchID switchID() const { return m_switchID; }

    bool operator==(const SwitchError &other) const { return m_id == other.m_id; }

private:
    QUuid m_id;
    SwitchID m_switchID;
};

// Stops a switch action without any message: a declined confirmation, or a setup
// step opened instead of acting. Platform code throws the plain SilentStop.
class SwitchNoopError : public SilentStop
{
};
