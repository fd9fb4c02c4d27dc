/*
 * Defines the deploys logging category once, so every file logging under it is reached by the same
 * rule.
 */
#include "deploys/Logging.h"
#include "platform/LoggingCategory.h"

VARNELO_LOGGING_CATEGORY(lcDeploys, "Varnelo.Deploys")
