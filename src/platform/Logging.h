#pragma once

// Every logging category of platform/. Each name is defined once, in Logging.cpp, so one
// logging rule reaches every file that logs under it.

#include <QLoggingCategory>

// D-Bus signals subscribed to by slot name.
Q_DECLARE_LOGGING_CATEGORY(lcDBusSignals)
// Signals declared in QML, relayed to C++.
Q_DECLARE_LOGGING_CATEGORY(lcQmlSignals)
// The clocks' timers.
Q_DECLARE_LOGGING_CATEGORY(lcClock)
// The app's own preferences.
Q_DECLARE_LOGGING_CATEGORY(lcPreferences)
// Commands the app runs.
Q_DECLARE_LOGGING_CATEGORY(lcProcessRunner)

// The app's connection to the session bus.
Q_DECLARE_LOGGING_CATEGORY(lcSessionBus)

// The process's end on a termination signal.
Q_DECLARE_LOGGING_CATEGORY(lcTermination)
