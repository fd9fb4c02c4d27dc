/*
 * Defines each platform logging category that Logging.h declares, under the names QT_LOGGING_RULES
 * matches against.
 */
#include "platform/Logging.h"
#include "platform/LoggingCategory.h"

// Through VARNELO_LOGGING_CATEGORY, each one starts with its debug lines off.
VARNELO_LOGGING_CATEGORY(lcDBusSignals, "Varnelo.DBusSignals")
VARNELO_LOGGING_CATEGORY(lcQmlSignals, "Varnelo.QmlSignals")
VARNELO_LOGGING_CATEGORY(lcClock, "Varnelo.Clock")
VARNELO_LOGGING_CATEGORY(lcPreferences, "Varnelo.Preferences")
VARNELO_LOGGING_CATEGORY(lcProcessRunner, "Varnelo.ProcessRunner")
VARNELO_LOGGING_CATEGORY(lcSessionBus, "Varnelo.SessionBus")
VARNELO_LOGGING_CATEGORY(lcTermination, "Varnelo.Termination")
