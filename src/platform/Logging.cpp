#include "platform/Logging.h"

// Debug lines stay off unless QT_LOGGING_RULES turns them on ("Varnelo.*.debug=true").
Q_LOGGING_CATEGORY(lcDBusSignals, "Varnelo.DBusSignals", QtInfoMsg)
Q_LOGGING_CATEGORY(lcQmlSignals, "Varnelo.QmlSignals", QtInfoMsg)
Q_LOGGING_CATEGORY(lcClock, "Varnelo.Clock", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPreferences, "Varnelo.Preferences", QtInfoMsg)
Q_LOGGING_CATEGORY(lcProcessRunner, "Varnelo.ProcessRunner", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSessionBus, "Varnelo.SessionBus", QtInfoMsg)
Q_LOGGING_CATEGORY(lcTermination, "Varnelo.Termination", QtInfoMsg)
