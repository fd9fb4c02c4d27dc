#include "core/Logging.h"
#include "platform/LoggingCategory.h"

// Gives each category declared in Logging.h the name that logging rules match, all under the
// Varnelo. prefix.
VARNELO_LOGGING_CATEGORY(lcCrashReportWriter, "Varnelo.CrashReportWriter")
VARNELO_LOGGING_CATEGORY(lcLoginItem, "Varnelo.LoginItem")
VARNELO_LOGGING_CATEGORY(lcSupportContact, "Varnelo.SupportContact")
VARNELO_LOGGING_CATEGORY(lcSwitchStore, "Varnelo.SwitchStore")
VARNELO_LOGGING_CATEGORY(lcUpdateService, "Varnelo.UpdateService")
