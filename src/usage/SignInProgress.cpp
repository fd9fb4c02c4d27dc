/*
 * Publishes sign-in updates until the shared result resolves; finish resolves it only once and
 * closes the update stream, and wait rethrows a stored failure.
 */
#include "usage/SignInProgress.h"

void SignInProgress::send(const UsageSignInUpdate &update) const
{
    if (!m_result.isResolved())
        m_updates.push(update);
}

bool SignInProgress::finish(std::exception_ptr error) const
{
    if (!m_result.resolve(std::move(error)))
        return false;
    m_updates.close();
    return true;
}

QCoro::Task<> SignInProgress::wait() const
{
    const AsyncResult<std::exception_ptr> result = m_result;
    const std::exception_ptr error = co_await result.wait();
    if (error)
        std::rethrow_exception(error);
}
