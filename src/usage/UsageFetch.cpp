#include "usage/UsageFetch.h"

#include "platform/UserError.h"

namespace {

// Every failure as a UsageError: anything else is a protocol error with its text.
UsageError asUsageError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const UsageError &usageError) {
        return usageError;
    } catch (const std::exception &other) {
        return UsageError::protocolError(describe(other));
    } catch (...) {
        return UsageError::protocolError(QStringLiteral("unknown failure"));
    }
}

} // namespace

QCoro::Task<FetchOutcome> fetchUsage(FetchJob job)
{
    FetchOutcome outcome;
    outcome.identityKind = FetchOutcome::Identity::unchanged;
    if (job.needsIdentity) {
        std::optional<UsageIdentity> identity;
        std::exception_ptr failure;
        try {
            auto reading = job.client->identity(job.account);
            identity = co_await std::move(reading);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            const UsageError error = asUsageError(failure);
            if (error.kind() == UsageError::Kind::cliMissing && error.provider() == job.account.provider) {
                outcome.result = error;
                co_return outcome;
            }
        } else if (!identity) {
            outcome.identityKind = FetchOutcome::Identity::signedOut;
            outcome.result = UsageError::signedOut();
            co_return outcome;
        } else {
            outcome.identityKind = FetchOutcome::Identity::found;
            outcome.identity = *identity;
        }
    }

    std::exception_ptr usageFailure;
    try {
        auto reading = job.client->usage(job.account);
        UsageSnapshot snapshot = co_await std::move(reading);
        outcome.result = std::move(snapshot);
        co_return outcome;
    } catch (...) {
        usageFailure = std::current_exception();
    }
    const UsageError error = asUsageError(usageFailure);
    outcome.result = error;
    // "No plan limits" is not settled: the tool answers a session that has signed out
    // since it was read that way too.
    const bool settled = error.kind() == UsageError::Kind::cliMissing || error.kind() == UsageError::Kind::signedOut;
    if (settled || job.needsIdentity)
        co_return outcome;

    // A failure of a known login may mean it has gone: ask once who is signed in.
    std::optional<UsageIdentity> check;
    bool checkFailed = false;
    try {
        auto checking = job.client->identity(job.account);
        check = co_await std::move(checking);
    } catch (...) {
        checkFailed = true;
    }
    if (!checkFailed && !check) {
        outcome.identityKind = FetchOutcome::Identity::signedOut;
        outcome.result = UsageError::signedOut();
    }
    co_return outcome;
}
