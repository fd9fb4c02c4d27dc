#include "switches/Logging.h"

Q_LOGGING_CATEGORY(lcCleanMac, "Varnelo.CleanMac")
Q_LOGGING_CATEGORY(lcLocalhost, "Varnelo.LocalhostTracker")
Q_LOGGING_CATEGORY(lcMirror, "Varnelo.Mirror")
Q_LOGGING_CATEGORY(lcNetwork, "Varnelo.NetworkState")
Q_LOGGING_CATEGORY(lcPomodoro, "Varnelo.Pomodoro")
