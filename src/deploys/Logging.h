#pragma once

// Every logging category of deploys/. Each name is defined once, in Logging.cpp, so one
// logging rule reaches every file that logs under it.

#include <QLoggingCategory>

// Deploy watching: back-off, keychain reads and history loads. Tokens are never logged.
Q_DECLARE_LOGGING_CATEGORY(lcDeploys)
