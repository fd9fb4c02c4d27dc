/*
 * Defines each switches/ logging category once, giving every variable the category name that
 * logging rules match.
 */
#include "switches/Logging.h"
#include "platform/LoggingCategory.h"

VARNELO_LOGGING_CATEGORY(lcCleanMac, "Varnelo.CleanMac")
VARNELO_LOGGING_CATEGORY(lcLocalhost, "Varnelo.LocalhostTracker")
VARNELO_LOGGING_CATEGORY(lcMirror, "Varnelo.Mirror")
VARNELO_LOGGING_CATEGORY(lcNetwork, "Varnelo.NetworkState")
VARNELO_LOGGING_CATEGORY(lcPomodoro, "Varnelo.Pomodoro")
