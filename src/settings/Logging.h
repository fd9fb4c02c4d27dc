#pragma once

// Every logging category of settings/. Each name is defined once, in Logging.cpp, so one
// logging rule reaches every file that logs under it.

#include <QLoggingCategory>

// The settings window, its pages and the onboarding window.
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
