/*
 * Defines each category declared in Logging.h, under its dotted name.
 */
#include "app/Logging.h"
#include "platform/LoggingCategory.h"

VARNELO_LOGGING_CATEGORY(lcStartup, "Varnelo.Startup")
VARNELO_LOGGING_CATEGORY(lcStatusPanel, "Varnelo.StatusPanel")
