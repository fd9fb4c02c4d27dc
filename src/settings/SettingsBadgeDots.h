#pragma once

class DeployWatchState;
class SettingsServices;
class UsageMonitor;

namespace SettingsBadgeDots {

// Gives the Deploys and Usage rows of the sidebar their green dots: a platform with a
// saved token that a client can be made for, and a connected usage account. The dots
// follow the deploy state's and the monitor's changes. Everything outlives `services`'
// use of them.
void follow(SettingsServices &services, DeployWatchState &deploys, UsageMonitor &usage);

} // namespace SettingsBadgeDots
