#pragma once

// Every logging category of core/. Each name is defined once, in Logging.cpp, so one
// logging rule reaches every file that logs under it.

#include <QLoggingCategory>

// Crash reports written at a crash.
Q_DECLARE_LOGGING_CATEGORY(lcCrashReportWriter)
// The login item.
Q_DECLARE_LOGGING_CATEGORY(lcLoginItem)
// Support mail.
Q_DECLARE_LOGGING_CATEGORY(lcSupportContact)
// The switch layout and actions.
Q_DECLARE_LOGGING_CATEGORY(lcSwitchStore)
// The update feed.
Q_DECLARE_LOGGING_CATEGORY(lcUpdateService)
