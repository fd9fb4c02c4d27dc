/*
 * Builds the delete prompt's title from the account's shown name; only the macOS build words it
 * differently for an account that syncs.
 */
#include "codes/views/DeleteConfirmation.h"

QString DeleteConfirmation::title(const QString &displayName, bool isSyncing)
{
#ifdef Q_OS_MACOS
    // For example "Mail" while syncing gives "Delete Mail? This removes it from every Mac…".
    return QStringLiteral("Delete ") + displayName +
           (isSyncing ? QStringLiteral("? This removes it from every Mac signed in to iCloud Keychain. Make sure "
                                       "2FA is off for this site first.")
                      : QStringLiteral("? You'll lose access to its codes unless it's on another device."));
#else
    // No keyring here syncs, so there is no other copy to warn about.
    Q_UNUSED(isSyncing);
    return QStringLiteral("Delete ") + displayName +
           QStringLiteral("? You'll lose access to its codes unless it's on another device.");
#endif
}
