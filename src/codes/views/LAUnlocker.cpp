#include "codes/views/LAUnlocker.h"

#include "codes/views/OwnerPasswordDialog.h"
#include "codes/views/PasswordAuthContext.h"
#include "platform/Cancellation.h"

namespace {

// The awaited work of one attempt, with every failure turned into a result.
QCoro::Task<UnlockResult> evaluate(std::shared_ptr<AuthContext> context, QString reason)
{
    UnlockResult result = UnlockResult::cancelled();
    try {
        // The task is made before the co_await, never inside it: GCC 12 mishandles
        // temporaries in a co_await expression.
        QCoro::Task<bool> evaluation = context->evaluate(AuthPolicy::deviceOwnerAuthentication, reason);
        const bool authenticated = co_await std::move(evaluation);
        result = authenticated ? UnlockResult::success() : UnlockResult::cancelled();
    } catch (const AuthError &error) {
        result = error.isCancellation() ? UnlockResult::cancelled() : UnlockResult::failure(error.message());
    } catch (const CancelledError &) {
        result = UnlockResult::cancelled();
    } catch (const std::exception &error) {
        result = UnlockResult::failure(describe(error));
    } catch (...) {
        result = UnlockResult::failure(AuthError::defaultMessage(AuthError::Code::checkUnavailable));
    }
    co_return result;
}

} // namespace

LAUnlocker::LAUnlocker()
    : LAUnlocker(defaultContextFactory())
{}

LAUnlocker::LAUnlocker(ContextFactory makeContext)
    : m_makeContext(std::move(makeContext))
{}

LAUnlocker::ContextFactory LAUnlocker::defaultContextFactory(std::shared_ptr<OwnerPasswordPrompt> prompt)
{
    return [prompt] {
        return std::make_unique<PasswordAuthContext>(makeSystemOwnerPasswordCheck(),
                                                     prompt ? prompt : std::make_shared<OwnerPasswordDialog>());
    };
}

QCoro::Task<UnlockResult> LAUnlocker::unlock(QString reason)
{
    // A fresh context for every attempt, shared with the awaited work so it outlives
    // this frame's locals however the coroutine ends.
    std::shared_ptr<AuthContext> context = m_makeContext ? m_makeContext() : nullptr;
    if (!context)
        co_return UnlockResult::failure(AuthError::defaultMessage(AuthError::Code::notInteractive));
    if (const auto problem = context->canEvaluate(AuthPolicy::deviceOwnerAuthentication))
        co_return UnlockResult::failure(problem->message());
    QCoro::Task<UnlockResult> attempt = evaluate(std::move(context), std::move(reason));
    co_return co_await std::move(attempt);
}
