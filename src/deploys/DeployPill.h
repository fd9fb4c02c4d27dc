#pragma once

#include "deploys/DeployPlatform.h"
#include "deploys/DeployWatchState.h"
#include "deploys/Deployment.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QString>

// One platform's pill in the menu bar: its symbol and a number, coloured by what is
// happening there.
struct DeployPill {
    enum class Tone { queued, building, succeeded, failed };

    DeployPlatform platform = DeployPlatform::vercel;
    qint64 count = 0;
    Tone tone = Tone::queued;

    bool operator==(const DeployPill &) const = default;

    // One pill per platform with active deployments (building when any builds), else
    // per platform with a flash; in platform order.
    [[nodiscard]] static QList<DeployPill> pills(const QList<Deployment> &deployments,
                                                 const QHash<DeployPlatform, DeployFlash> &flashes);
    // "Vercel: 1 deploying. Netlify: 2 deployed."
    [[nodiscard]] static QString accessibilityLabel(const QList<DeployPill> &pills);
};

// Draws pills left to right, 22 pt high, 4 pt apart: a rounded rectangle in the tone's
// colour, the platform's symbol in white and the count in bold white digits.
namespace DeployPillRenderer {

[[nodiscard]] QImage image(const QList<DeployPill> &pills, qreal devicePixelRatio = 2);
// The pill's width in points: the count's width and 34.
[[nodiscard]] qreal pillWidth(qint64 count);

} // namespace DeployPillRenderer
