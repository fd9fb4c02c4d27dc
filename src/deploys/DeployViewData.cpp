/*
 * Turns a Deployment into the fixed texts of its row: a tag and colour tone chosen from the phase,
 * a detail line, and the "Open in" help. Only the time text is left to compute against a given
 * now.
 */
#include "deploys/DeployViewData.h"

DeploymentRowData::DeploymentRowData(const Deployment &deployment)
    : id(deployment.id())
    , appName(deployment.appName)
    , detail(detailText(deployment))
    , help(QStringLiteral("Open in ") + DeployPlatforms::displayName(deployment.platform))
    , isFinished(deployment.phase.isFinished())
    , createdAt(deployment.createdAt)
{
    // Each phase gives an upper-case tag and a lower-case tone; a finished phase is split further
    // by its outcome.
    switch (deployment.phase.kind) {
    case DeployPhase::Kind::queued:
        tagText = QStringLiteral("QUEUE");
        tone = QStringLiteral("queued");
        break;
    case DeployPhase::Kind::building:
        tagText = QStringLiteral("DEPLOY");
        tone = QStringLiteral("building");
        break;
    case DeployPhase::Kind::finished:
        switch (deployment.phase.outcome) {
        case DeployOutcome::succeeded:
            tagText = QStringLiteral("DONE");
            tone = QStringLiteral("done");
            break;
        case DeployOutcome::failed:
            tagText = QStringLiteral("FAILED");
            tone = QStringLiteral("failed");
            break;
        case DeployOutcome::cancelled:
            tagText = QStringLiteral("CANCEL");
            tone = QStringLiteral("cancelled");
            break;
        }
        break;
    }
}

QString DeploymentRowData::detailText(const Deployment &deployment)
{
    // Missing parts are left out rather than shown empty, so a deployment without commit data
    // reads only the platform name.
    QStringList parts{DeployPlatforms::displayName(deployment.platform)};
    if (const auto commit = deployment.shortCommit())
        parts.append(*commit);
    if (const auto title = deployment.commitTitle())
        parts.append(*title);
    return parts.join(QStringLiteral(" \u00b7 "));
}

QString DeploymentRowData::timeText(const QDateTime &now) const
{
    if (!createdAt)
        return {};
    // A running row uses elapsedText and a finished row uses ageText, both measured from createdAt
    // to now.
    return isFinished ? Deployment::ageText(*createdAt, now) : Deployment::elapsedText(*createdAt, now);
}
