/*
 * Loads every platform's recent deployments at once, one coroutine per client, storing each result
 * as it arrives and ending the load when the last one finishes. A load counter and a cancellation
 * source mark each load's generation. reload and reset advance the counter and cancel the old
 * source, and every store and final signal first checks that its generation still matches. apply
 * stores a list and clears that platform's failure, or records and logs a failure and passes a
 * rate limit to the callback. The query methods only read the stored maps.
 */
#include "deploys/DeployHistory.h"

#include "deploys/Completion.h"
#include "deploys/DeployAPIError.h"
#include "deploys/Logging.h"
#include "platform/Clock.h"

#include <QPointer>
#include <QScopeGuard>

DeployHistory::DeployHistory(Clock &clock, RateLimited rateLimited, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_rateLimited(std::move(rateLimited))
{}

DeployHistory::~DeployHistory()
{
    // No signal is sent. Pending coroutines then find the pointer null or the token cancelled and
    // store nothing.
    cancel();
}

// Neither advances m_load nor clears loading. The load's own checks notice the cancelled token.
void DeployHistory::cancel()
{
    if (m_cancel)
        m_cancel->cancel();
}

void DeployHistory::reload(const Clients &clients)
{
    // The old load is cancelled and the counter advanced before the new source exists, so the old
    // coroutines fail both checks.
    cancel();
    m_load += 1;
    setLoading(true);
    m_cancel.emplace();
    auto task = runLoad(m_load, clients, m_cancel->token());
    // The task starts at once and is not awaited. Its results reach the object only through apply
    // and the signals.
    Q_UNUSED(task);
}

QCoro::Task<> DeployHistory::runLoad(quint64 load, Clients clients, CancellationToken cancel)
{
    QPointer<DeployHistory> self(this);
    // Shared with each per-platform coroutine. Each one decrements on exit, thrown or not, so
    // three clients count 3, 2, 1, 0, and the last completes allDone.
    auto remaining = std::make_shared<int>(static_cast<int>(clients.size()));
    auto allDone = std::make_shared<Completion>();
    // With no clients the load still completes, sets loadedAt and ends loading.
    if (clients.isEmpty())
        allDone->complete();
    for (const auto &[platform, client] : clients) {
        // Everything is passed as parameters by value, so it lives in the coroutine frame rather
        // than in a lambda object that is gone after this statement.
        [](QPointer<DeployHistory> self, quint64 load, DeployPlatform platform,
           std::shared_ptr<const DeployClient> client, CancellationToken cancel, std::shared_ptr<int> remaining,
           std::shared_ptr<Completion> allDone) -> QCoro::Task<> {
            const auto countDown = qScopeGuard([remaining, allDone] {
                if (--*remaining == 0)
                    allDone->complete();
            });
            std::variant<QList<Deployment>, std::exception_ptr> result = std::exception_ptr();
            try {
                auto task = client->recentDeployments(cancel);
                QList<Deployment> list = co_await task;
                result = std::move(list);
            } catch (...) {
                // Every failure is kept, and apply decides what it means.
                result = std::current_exception();
            }
            // A newer load, or a reset, took over: this one stores nothing more.
            if (!self || self->m_load != load || cancel.isCancelled())
                co_return;
            // Applied per platform, so each list shows as soon as its own client answers.
            self->apply(result, platform);
        }(self, load, platform, client, cancel, remaining, allDone);
    }
    co_await allDone->wait();
    if (!self || m_load != load || cancel.isCancelled())
        co_return;
    // Set even when every platform failed.
    m_loadedAt = m_clock.now();
    setLoading(false);
    Q_EMIT changed();
}

void DeployHistory::apply(const std::variant<QList<Deployment>, std::exception_ptr> &result, DeployPlatform platform)
{
    if (const auto *list = std::get_if<QList<Deployment>>(&result)) {
        // A success replaces the list and clears that platform's failure.
        m_byPlatform.insert(platform, *list);
        m_failures.remove(platform);
        Q_EMIT changed();
        return;
    }
    const std::exception_ptr error = std::get<std::exception_ptr>(result);
    // A cancellation changes nothing: the previous list and failure flag stay.
    if (isDeployCancellation(error))
        return;
    // The platform's last good list stays, and only the failure flag is added.
    m_failures.insert(platform);
    Q_EMIT changed();
    qCCritical(lcDeploys).noquote() << QStringLiteral("History for %1 failed: %2")
                                           .arg(DeployPlatforms::storedValue(platform), describeDeployFailure(error));
    // Rethrown only to inspect the type. Any error other than DeployAPIError is dropped here.
    try {
        std::rethrow_exception(error);
    } catch (const DeployAPIError &api) {
        if (api.kind() == DeployAPIError::Kind::rateLimited && m_rateLimited)
            m_rateLimited(platform, api);
    } catch (...) {
    }
}

void DeployHistory::reset()
{
    cancel();
    // The source is dropped as well. The next reload makes a new one.
    m_cancel.reset();
    m_load += 1;
    setLoading(false);
    // Sends changed only when there was something to forget.
    const bool hadHistory = m_loadedAt || !m_byPlatform.isEmpty() || !m_failures.isEmpty();
    m_loadedAt.reset();
    m_byPlatform.clear();
    m_failures.clear();
    if (hadHistory)
        Q_EMIT changed();
}

void DeployHistory::setLoading(bool loading)
{
    // Sends the signal only on a real change.
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

QList<Deployment> DeployHistory::deployments(const QList<DeployPlatform> &platforms) const
{
    QList<Deployment> all;
    // value() gives an empty list for a platform never loaded. A platform named twice appears
    // twice.
    for (DeployPlatform platform : platforms)
        all.append(m_byPlatform.value(platform));
    return all;
}

QList<DeployPlatform> DeployHistory::failedPlatforms(const QList<DeployPlatform> &platforms) const
{
    QList<DeployPlatform> failed;
    for (DeployPlatform platform : platforms) {
        if (m_failures.contains(platform))
            failed.append(platform);
    }
    return failed;
}

std::optional<Deployment> DeployHistory::find(const QString &deploymentId) const
{
    // Follows hash order, so when two platforms share an id, which one is returned is not fixed.
    for (const auto &list : std::as_const(m_byPlatform)) {
        for (const Deployment &deployment : list) {
            if (deployment.id() == deploymentId)
                return deployment;
        }
    }
    return std::nullopt;
}
