#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

// Checks a password against the login password of the user running Varnelo: the
// way the device owner proves who they are on this platform.
class OwnerPasswordCheck
{
public:
    enum class Outcome {
        accepted,    // the password is the user's
        rejected,    // it is not (or the user is not known to the system)
        unavailable, // the system could not check it; treated as not accepted
    };

    struct Result {
        Outcome outcome = Outcome::unavailable;
        // The system's own description of an unavailable check; may be empty.
        QString systemMessage;
    };

    virtual ~OwnerPasswordCheck() = default;

    // Why no check can be made at all (no user account to check against), or none.
    [[nodiscard]] virtual std::optional<QString> unavailableReason() const = 0;

    // Blocking, and slow on purpose after a wrong password: call it off the GUI
    // thread. The password is UTF-8; it is neither logged nor kept.
    [[nodiscard]] virtual Result check(const QByteArray &password) = 0;
};

// The system's check of the current user's login password (PAM here).
[[nodiscard]] std::shared_ptr<OwnerPasswordCheck> makeSystemOwnerPasswordCheck();
