#pragma once

#include "codes/views/AuthContext.h"
#include "codes/views/OwnerPasswordPrompt.h"
#include "platform/OwnerPasswordCheck.h"

#include <memory>

// Device-owner authentication by the owner's login password: asked in a prompt,
// checked by the platform off the GUI thread, and wiped as soon as it is checked.
// Anything but an accepted check fails: a rejected password, and also a check the
// system could not make.
class PasswordAuthContext : public AuthContext
{
public:
    PasswordAuthContext(std::shared_ptr<OwnerPasswordCheck> check, std::shared_ptr<OwnerPasswordPrompt> prompt);

    [[nodiscard]] std::optional<AuthError> canEvaluate(AuthPolicy policy) override;
    // Throws AuthError: userCancel when the prompt was cancelled, authenticationFailed
    // for a wrong password, checkUnavailable when the system could not check it.
    [[nodiscard]] QCoro::Task<bool> evaluate(AuthPolicy policy, QString reason) override;

private:
    std::shared_ptr<OwnerPasswordCheck> m_check;
    std::shared_ptr<OwnerPasswordPrompt> m_prompt;
};
