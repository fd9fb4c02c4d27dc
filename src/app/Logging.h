#pragma once

// Every logging category of app/. Each name is defined once, in Logging.cpp, so one
// logging rule reaches every file that logs under it.

#include <QLoggingCategory>

// Start-up and the process-wide objects.
Q_DECLARE_LOGGING_CATEGORY(lcStartup)
// The status item and the panel window.
Q_DECLARE_LOGGING_CATEGORY(lcStatusPanel)
