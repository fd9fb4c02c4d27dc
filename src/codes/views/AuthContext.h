#pragma once

#include "codes/views/AuthError.h"

#include <QString>

#include <QCoroTask>

#include <optional>

// What the owner must prove. There is one policy: the owner of this computer, by
// whatever means the platform offers (here, their login password).
enum class AuthPolicy { deviceOwnerAuthentication = 2 };

// One authentication attempt against the platform. A context is made for a single
// attempt and thrown away after it.
class AuthContext
{
public:
    virtual ~AuthContext() = default;

    // None when the policy can be evaluated now; otherwise why not.
    [[nodiscard]] virtual std::optional<AuthError> canEvaluate(AuthPolicy policy) = 0;

    // Shows the platform's prompt with `reason`. True when the owner authenticated,
    // false when the prompt ended without an answer; throws AuthError (or another
    // error) when it failed or was cancelled.
    [[nodiscard]] virtual QCoro::Task<bool> evaluate(AuthPolicy policy, QString reason) = 0;
};
