#pragma once

#include "deploys/DeployClient.h"
#include "deploys/DeployPlatform.h"
#include "deploys/Deployment.h"
#include "platform/Cancellation.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

class Clock;
class DeployAPIError;

// The recent deployments of the watched platforms, loaded on demand: each platform's
// last list, the platforms whose last load failed, and whether a load is under way. A
// load replaces the one before it, and a reset drops both: what an older load finds
// later is not stored. Owned by the deploy watcher; main thread only.
class DeployHistory : public QObject
{
    Q_OBJECT

public:
    using Clients = QList<std::pair<DeployPlatform, std::shared_ptr<const DeployClient>>>;
    // A platform refused a history request for its rate; the watcher backs it off.
    using RateLimited = std::function<void(DeployPlatform platform, const DeployAPIError &error)>;

    // `clock` outlives this object.
    DeployHistory(Clock &clock, RateLimited rateLimited, QObject *parent = nullptr);
    ~DeployHistory() override;

    [[nodiscard]] bool isLoading() const { return m_isLoading; }
    [[nodiscard]] std::optional<QDateTime> loadedAt() const { return m_loadedAt; }
    // The lists of these platforms, in this order, each as the platform sent it.
    [[nodiscard]] QList<Deployment> deployments(const QList<DeployPlatform> &platforms) const;
    // Those of these platforms whose last load failed.
    [[nodiscard]] QList<DeployPlatform> failedPlatforms(const QList<DeployPlatform> &platforms) const;
    [[nodiscard]] std::optional<Deployment> find(const QString &deploymentId) const;

    // Loads each platform's list with its client, in place of any load under way.
    void reload(const Clients &clients);
    // Forgets every list and failure and ends the load under way.
    void reset();
    // Ends the load under way without a signal (the owner is going).
    void cancel();

Q_SIGNALS:
    void changed();
    void isLoadingChanged();

private:
    QCoro::Task<> runLoad(quint64 load, Clients clients, CancellationToken cancel);
    void apply(const std::variant<QList<Deployment>, std::exception_ptr> &result, DeployPlatform platform);
    void setLoading(bool loading);

    Clock &m_clock;
    RateLimited m_rateLimited;
    QHash<DeployPlatform, QList<Deployment>> m_byPlatform;
    QSet<DeployPlatform> m_failures;
    bool m_isLoading = false;
    std::optional<QDateTime> m_loadedAt;
    quint64 m_load = 0;
    std::optional<CancellationSource> m_cancel;
};
