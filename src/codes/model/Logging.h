#pragma once

// Every logging category of codes/. Each name is defined once, in Logging.cpp, so one
// logging rule reaches every file that logs under it.

#include <QLoggingCategory>

// The codes store, its locking and its vaults' moves.
Q_DECLARE_LOGGING_CATEGORY(lcCodes)
// Keyring items of the code vault.
Q_DECLARE_LOGGING_CATEGORY(lcCodeVault)
// The site-icon store.
Q_DECLARE_LOGGING_CATEGORY(lcFavicon)
