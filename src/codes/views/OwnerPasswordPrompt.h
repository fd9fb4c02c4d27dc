#pragma once

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <optional>

// Asks the device owner for their login password.
class OwnerPasswordPrompt
{
public:
    virtual ~OwnerPasswordPrompt() = default;

    // Whether a prompt can be shown at all in this process now.
    [[nodiscard]] virtual bool canPrompt() const = 0;

    // The password as UTF-8, or none when the owner cancelled. The caller wipes it.
    [[nodiscard]] virtual QCoro::Task<std::optional<QByteArray>> askPassword(QString reason) = 0;
};
