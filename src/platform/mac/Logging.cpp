#include "platform/mac/Logging.h"

// Debug lines stay off unless QT_LOGGING_RULES turns them on ("Varnelo.*.debug=true").
Q_LOGGING_CATEGORY(lcDefaultsCLI, "Varnelo.DefaultsCLI", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDoNotDisturb, "Varnelo.DoNotDisturb", QtInfoMsg)
