#include "switches/Logging.h"

// Debug lines stay off unless QT_LOGGING_RULES turns them on ("Varnelo.*.debug=true").
Q_LOGGING_CATEGORY(lcCleanMac, "Varnelo.CleanMac", QtInfoMsg)
Q_LOGGING_CATEGORY(lcLocalhost, "Varnelo.LocalhostTracker", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMirror, "Varnelo.Mirror", QtInfoMsg)
Q_LOGGING_CATEGORY(lcNetwork, "Varnelo.NetworkState", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPomodoro, "Varnelo.Pomodoro", QtInfoMsg)
