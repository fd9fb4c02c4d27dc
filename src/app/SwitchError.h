#pragma once

#include "SwitchID.h"
#include "UserError.h"

#include <QUuid>

#include <optional>

// A failed switch action the user must see, shown as an alert. Every value gets a
// fresh id, so two failures with the same text are still two alerts.
class SwitchError : public UserError
{
public:
    SwitchError(SwitchID switchID, const QString &message, std::optional<QString> recovery = std::nullopt)
        : UserError(message)
        , m_id(QUuid::createUuid())
        , m_switchID(switchID)
        , m_recovery(std::move(recovery))
    {
    }

    [[nodiscard]] QUuid id() const { return m_id; }
    [[nodiscard]] SwitchID switchID() const { return m_switchID; }
    [[nodiscard]] const std::optional<QString> &recovery() const { return m_recovery; }

    bool operator==(const SwitchError &other) const { return m_id == other.m_id; }

private:
    QUuid m_id;
    SwitchID m_switchID;
    std::optional<QString> m_recovery;
};

// Stops a switch action without any message: a declined confirmation, or a setup
// step opened instead of acting.
class SwitchNoopError : public std::exception
{
public:
    [[nodiscard]] const char *what() const noexcept override { return "switch action stopped"; }
};
