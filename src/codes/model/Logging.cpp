#include "codes/model/Logging.h"

// Debug lines stay off unless QT_LOGGING_RULES turns them on ("Varnelo.*.debug=true").
Q_LOGGING_CATEGORY(lcCodes, "Varnelo.codes", QtInfoMsg)
Q_LOGGING_CATEGORY(lcCodeVault, "Varnelo.CodeVault", QtInfoMsg)
Q_LOGGING_CATEGORY(lcFavicon, "Varnelo.Favicon", QtInfoMsg)
