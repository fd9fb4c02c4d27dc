#pragma once

// Every logging category of switches/. Each name is defined once, in Logging.cpp, so one
// logging rule reaches every file that logs under it.

#include <QLoggingCategory>

// Clean Mac and its shield.
Q_DECLARE_LOGGING_CATEGORY(lcCleanMac)
// The Localhost Tracker.
Q_DECLARE_LOGGING_CATEGORY(lcLocalhost)
// The mirror preview.
Q_DECLARE_LOGGING_CATEGORY(lcMirror)
// The network state and DNS changes.
Q_DECLARE_LOGGING_CATEGORY(lcNetwork)
// The focus timer.
Q_DECLARE_LOGGING_CATEGORY(lcPomodoro)
