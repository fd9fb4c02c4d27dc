#include "settings/Logging.h"

// Debug lines stay off unless QT_LOGGING_RULES turns them on ("Varnelo.*.debug=true").
Q_LOGGING_CATEGORY(lcSettings, "Varnelo.Settings", QtInfoMsg)
