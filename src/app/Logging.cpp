#include "app/Logging.h"

// Debug lines stay off unless QT_LOGGING_RULES turns them on ("Varnelo.*.debug=true").
Q_LOGGING_CATEGORY(lcStartup, "Varnelo.Startup", QtInfoMsg)
Q_LOGGING_CATEGORY(lcStatusPanel, "Varnelo.StatusPanel", QtInfoMsg)
