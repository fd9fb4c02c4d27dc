/*
 * Reports the app's short version, as AppVersion gives it, for the tools' handshake.
 */
#include "usage/UsageClientSupport.h"

#include "core/AppVersion.h"

QString UsageClientSupport::appVersion()
{
    return AppVersion::shortVersion();
}
