/*
 * Defines lcSettings, declared in Logging.h, under "Varnelo.Settings".
 */
#include "settings/Logging.h"
#include "platform/LoggingCategory.h"

VARNELO_LOGGING_CATEGORY(lcSettings, "Varnelo.Settings")
