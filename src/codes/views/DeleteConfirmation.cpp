#include "codes/views/DeleteConfirmation.h"

QString DeleteConfirmation::title(const QString &displayName, bool isSyncing)
{
    return QStringLiteral("Delete ") + displayName +
           (isSyncing ? QStringLiteral("? This removes it from every Mac signed in to iCloud Keychain. Make sure "
                                       "2FA is off for this site first.")
                      : QStringLiteral("? You'll lose access to its codes unless it's on another device."));
}
