#pragma once

#include "deploys/Deployment.h"
#include "platform/Cancellation.h"

#include <QCoroTask>
#include <QList>

#include <optional>

// A hosting platform's client, as the watcher calls it. A client is an immutable value
// holding its token and field; one is made for each poll, history load or connection
// test (DeployClientFactory::makeClient) and dropped afterwards. Callers keep it alive
// (a shared_ptr) until every task they started on it has ended.
//
// Every operation runs on the main thread like the rest of deploy watching, speaks to
// the platform through DeployHTTP, and stops with CancelledError (or a cancelled
// DeployTransportError) soon after `cancel` is cancelled. Failures are DeployAPIError,
// DeployTransportError or CancelledError.
class DeployClient
{
public:
    virtual ~DeployClient() = default;

    // The deployments queued or building right now (phase queued or building).
    [[nodiscard]] virtual QCoro::Task<QList<Deployment>> activeDeployments(CancellationToken cancel) const = 0;
    // The final outcome of a deployment this client produced earlier; none while the
    // platform still reports it running, for a state the client does not map, or
    // (without a request) when the deployment lacks the context the client needs.
    [[nodiscard]] virtual QCoro::Task<std::optional<DeployOutcome>> outcome(Deployment deployment,
                                                                            CancellationToken cancel) const = 0;
    // Releases that went live outside the deployment list; most platforms have none,
    // so by default this is an empty list, answered without a request.
    [[nodiscard]] virtual QCoro::Task<QList<LiveRelease>> liveReleases(CancellationToken cancel) const
    {
        Q_UNUSED(cancel);
        co_return QList<LiveRelease>();
    }
    // Finished deployments for the history, each with a finished phase, in the client's
    // own order and number (the history picks the newest).
    [[nodiscard]] virtual QCoro::Task<QList<Deployment>> recentDeployments(CancellationToken cancel) const = 0;
};
