#include "core/Logging.h"

// Debug lines stay off unless QT_LOGGING_RULES turns them on ("Varnelo.*.debug=true").
Q_LOGGING_CATEGORY(lcCrashReportWriter, "Varnelo.CrashReportWriter", QtInfoMsg)
Q_LOGGING_CATEGORY(lcLoginItem, "Varnelo.LoginItem", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSupportContact, "Varnelo.SupportContact", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSwitchStore, "Varnelo.SwitchStore", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUpdateService, "Varnelo.UpdateService", QtInfoMsg)
