/*
 * Registers a predicate per sidebar tab with the services and ties badgeDotsChanged to the deploy
 * state's and usage monitor's signals, so QML re-reads the dots whenever either changes.
 */
#include "settings/SettingsBadgeDots.h"

#include "deploys/DeployWatchState.h"
#include "settings/SettingsServices.h"
#include "usage/UsageMonitor.h"

#include <QPointer>

namespace SettingsBadgeDots {

void follow(SettingsServices &services, DeployWatchState &deploys, UsageMonitor &usage)
{
    // QPointer makes each predicate answer false once its object is gone, instead of reading a
    // destroyed object.
    QPointer<DeployWatchState> watchedDeploys(&deploys);
    QPointer<UsageMonitor> watchedUsage(&usage);
    services.setBadgeDot(SettingsTab::deploys,
                         [watchedDeploys] { return watchedDeploys && watchedDeploys->hasConfiguredPlatforms(); });
    services.setBadgeDot(SettingsTab::usage,
                         [watchedUsage] { return watchedUsage && watchedUsage->accountCount() > 0; });
    QObject::connect(&deploys, &DeployWatchState::deploysChanged, &services, &SettingsServices::noteBadgeDotsChanged);
    QObject::connect(&usage, &UsageMonitor::accountsChanged, &services, &SettingsServices::noteBadgeDotsChanged);
    // One emission up front so views already showing read the new predicates.
    services.noteBadgeDotsChanged();
}

} // namespace SettingsBadgeDots
