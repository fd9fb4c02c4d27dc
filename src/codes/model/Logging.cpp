/*
 * Defines the codes logging categories, each once, under its category name.
 */
#include "codes/model/Logging.h"
#include "platform/LoggingCategory.h"

VARNELO_LOGGING_CATEGORY(lcCodes, "Varnelo.codes")
VARNELO_LOGGING_CATEGORY(lcCodeVault, "Varnelo.CodeVault")
VARNELO_LOGGING_CATEGORY(lcFavicon, "Varnelo.Favicon")
