#pragma once

// Every logging category of panel/. Each name is defined once, in Logging.cpp, so one
// logging rule reaches every file that logs under it.

#include <QLoggingCategory>

// The network detail's actions.
Q_DECLARE_LOGGING_CATEGORY(lcNetworkActions)
