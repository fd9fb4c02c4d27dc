/*
 * Defines the usage logging category that Logging.h declares.
 */
#include "usage/Logging.h"
#include "platform/LoggingCategory.h"

VARNELO_LOGGING_CATEGORY(lcUsage, "Varnelo.Usage")
