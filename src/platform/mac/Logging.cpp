/*
 * Defines the two logging categories that Logging.h declares, under names prefixed with Varnelo.
 */
#include "platform/mac/Logging.h"
#include "platform/LoggingCategory.h"

VARNELO_LOGGING_CATEGORY(lcDefaultsCLI, "Varnelo.DefaultsCLI")
VARNELO_LOGGING_CATEGORY(lcDoNotDisturb, "Varnelo.DoNotDisturb")
