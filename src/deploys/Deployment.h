#pragma once

#include "deploys/DeployPlatform.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>

// How a finished deployment ended.
enum class DeployOutcome { succeeded, failed, cancelled };

// Where a deployment stands: queued, building, or finished with an outcome.
struct DeployPhase {
    enum class Kind { finished, queued, building };

    Kind kind = Kind::queued;
    // Meaningful only for a finished phase.
    DeployOutcome outcome = DeployOutcome::succeeded;

    [[nodiscard]] static DeployPhase queued() { return {Kind::queued, DeployOutcome::succeeded}; }
    [[nodiscard]] static DeployPhase building() { return {Kind::building, DeployOutcome::succeeded}; }
    [[nodiscard]] static DeployPhase finished(DeployOutcome outcome) { return {Kind::finished, outcome}; }

    [[nodiscard]] bool isFinished() const { return kind == Kind::finished; }
    bool operator==(const DeployPhase &other) const
    {
        return kind == other.kind && (kind != Kind::finished || outcome == other.outcome);
    }
};

// One deployment as the whole app sees it, built by the platform clients.
struct Deployment {
    DeployPlatform platform = DeployPlatform::vercel;
    // The platform's own identifier of the deployment.
    QString platformID;
    QString appName;
    DeployPhase phase;
    // Normally the full hash.
    std::optional<QString> commit;
    // May span several lines.
    std::optional<QString> commitMessage;
    std::optional<QDateTime> createdAt;
    // The deployment's page in the platform's dashboard.
    std::optional<QUrl> url;
    // What the producing client needs to look the deployment up again (its project or app).
    std::optional<QString> context;

    // "<platform>:<platformID>", so identifiers of different platforms never collide.
    [[nodiscard]] QString id() const;
    // The first 7 characters of the commit; none for an absent or empty commit.
    [[nodiscard]] std::optional<QString> shortCommit() const;
    // The first non-empty line of the commit message, trimmed of spaces and tabs.
    [[nodiscard]] std::optional<QString> commitTitle() const;

    // "m:ss" of the whole seconds between the two, never negative; minutes do not roll into hours.
    [[nodiscard]] static QString elapsedText(const QDateTime &from, const QDateTime &to);
    // "now", "5m ago", "3h ago", "2d ago".
    [[nodiscard]] static QString ageText(const QDateTime &from, const QDateTime &to);

    bool operator==(const Deployment &) const = default;
};

// A release that went live without passing through a platform's deployment list.
struct LiveRelease {
    DeployPlatform platform = DeployPlatform::vercel;
    // Unique across platforms: the producing client prefixes it.
    QString id;
    QString appName;
    std::optional<QString> version;
    std::optional<QDateTime> createdAt;
    std::optional<QUrl> url;

    bool operator==(const LiveRelease &) const = default;
};
