#pragma once

// Every logging category of platform/mac/. Each name is defined once, in Logging.cpp, so one
// logging rule reaches every file that logs under it.

#include <QLoggingCategory>

// The defaults command.
Q_DECLARE_LOGGING_CATEGORY(lcDefaultsCLI)
// Do Not Disturb through Shortcuts.
Q_DECLARE_LOGGING_CATEGORY(lcDoNotDisturb)
