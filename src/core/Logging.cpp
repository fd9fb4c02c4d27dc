#include "core/Logging.h"

Q_LOGGING_CATEGORY(lcCrashReportWriter, "Varnelo.CrashReportWriter")
Q_LOGGING_CATEGORY(lcLoginItem, "Varnelo.LoginItem")
Q_LOGGING_CATEGORY(lcSupportContact, "Varnelo.SupportContact")
Q_LOGGING_CATEGORY(lcSwitchStore, "Varnelo.SwitchStore")
Q_LOGGING_CATEGORY(lcUpdateService, "Varnelo.UpdateService")
