/*
 * Builds authentication errors whose text is the given message or, when that is empty, a fixed
 * sentence for the code. The three cancel codes share one sentence and are the only ones counted
 * as cancellation.
 */
#include "codes/views/AuthError.h"

AuthError::AuthError(Code code, const QString &message)
    : UserError(message.isEmpty() ? defaultMessage(code) : message)
    , m_code(code)
{}

bool AuthError::isCancellation() const noexcept
{
    return m_code == Code::userCancel || m_code == Code::systemCancel || m_code == Code::appCancel;
}

QString AuthError::defaultMessage(Code code)
{
    switch (code) {
    case Code::authenticationFailed:
        return QStringLiteral("That password isn't right");
    case Code::userCancel:
    case Code::systemCancel:
    case Code::appCancel:
        return QStringLiteral("Authentication was cancelled");
    case Code::notInteractive:
        return QStringLiteral("Varnelo can't ask for your password right now");
    case Code::checkUnavailable:
        return QStringLiteral("Your password couldn't be checked");
    }
    // Every enumerator returns above, so only an out-of-range value reaches this point.
    Q_UNREACHABLE();
}
