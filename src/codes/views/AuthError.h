#pragma once

#include "platform/UserError.h"

// Why a device-owner authentication did not succeed. The cancel codes are not
// failures: the unlocker turns them into a silent "cancelled".
class AuthError : public UserError
{
public:
    enum class Code {
        authenticationFailed, // the credentials were not the owner's
        userCancel,           // the user dismissed the prompt
        systemCancel,         // the system took the prompt away
        appCancel,            // Varnelo withdrew the prompt
        notInteractive,       // no prompt can be shown now
        checkUnavailable,     // the system could not check the credentials
    };

    // An empty message stands for the code's own sentence.
    explicit AuthError(Code code, const QString &message = {});

    [[nodiscard]] Code code() const noexcept { return m_code; }
    [[nodiscard]] bool isCancellation() const noexcept;

    [[nodiscard]] static QString defaultMessage(Code code);

private:
    Code m_code;
};
