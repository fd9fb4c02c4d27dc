#include "codes/views/PasswordAuthContext.h"

#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <openssl/crypto.h>

namespace {

void wipe(QByteArray &secret)
{
    // In place, so every copy that shares the buffer is cleared with it. Bytes the array
    // does not own (a literal, raw data) may be read-only and are no copy this process
    // made of the password; those are only let go.
    if (!secret.isEmpty() && secret.data_ptr().isMutable())
        OPENSSL_cleanse(const_cast<char *>(secret.constData()), size_t(secret.size()));
    secret.clear();
}

} // namespace

PasswordAuthContext::PasswordAuthContext(std::shared_ptr<OwnerPasswordCheck> check,
                                         std::shared_ptr<OwnerPasswordPrompt> prompt)
    : m_check(std::move(check))
    , m_prompt(std::move(prompt))
{}

std::optional<AuthError> PasswordAuthContext::canEvaluate(AuthPolicy policy)
{
    Q_UNUSED(policy)
    if (!m_prompt || !m_prompt->canPrompt())
        return AuthError(AuthError::Code::notInteractive);
    if (!m_check)
        return AuthError(AuthError::Code::checkUnavailable);
    if (const auto reason = m_check->unavailableReason())
        return AuthError(AuthError::Code::checkUnavailable, *reason);
    return std::nullopt;
}

QCoro::Task<bool> PasswordAuthContext::evaluate(AuthPolicy policy, QString reason)
{
    if (const auto problem = canEvaluate(policy))
        throw *problem;

    // Copies of the members: this context may be released while the check runs.
    const std::shared_ptr<OwnerPasswordCheck> check = m_check;
    QCoro::Task<std::optional<QByteArray>> asking = m_prompt->askPassword(std::move(reason));
    std::optional<QByteArray> answer = co_await std::move(asking);
    if (!answer)
        throw AuthError(AuthError::Code::userCancel);

    QByteArray password = std::move(*answer);
    answer.reset();
    // PAM may sleep for seconds after a wrong password; keep that off the GUI thread.
    QFuture<OwnerPasswordCheck::Result> checking = QtConcurrent::run([check, password]() mutable {
        OwnerPasswordCheck::Result result;
        try {
            result = check->check(password);
        } catch (...) {
            result = {OwnerPasswordCheck::Outcome::unavailable, {}};
        }
        wipe(password);
        return result;
    });
    const OwnerPasswordCheck::Result result = co_await checking;
    wipe(password);

    switch (result.outcome) {
    case OwnerPasswordCheck::Outcome::accepted:
        co_return true;
    case OwnerPasswordCheck::Outcome::rejected:
        throw AuthError(AuthError::Code::authenticationFailed);
    case OwnerPasswordCheck::Outcome::unavailable:
        break;
    }
    throw AuthError(AuthError::Code::checkUnavailable, result.systemMessage);
}
