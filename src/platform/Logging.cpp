#include "platform/Logging.h"

Q_LOGGING_CATEGORY(lcDBusSignals, "Varnelo.DBusSignals")
Q_LOGGING_CATEGORY(lcQmlSignals, "Varnelo.QmlSignals")
Q_LOGGING_CATEGORY(lcClock, "Varnelo.Clock")
Q_LOGGING_CATEGORY(lcPreferences, "Varnelo.Preferences")
Q_LOGGING_CATEGORY(lcProcessRunner, "Varnelo.ProcessRunner")
Q_LOGGING_CATEGORY(lcSessionBus, "Varnelo.SessionBus")
Q_LOGGING_CATEGORY(lcTermination, "Varnelo.Termination")
