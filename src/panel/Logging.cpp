/*
 * Defines the network-actions logging category declared in Logging.h.
 */
#include "panel/Logging.h"
#include "platform/LoggingCategory.h"

VARNELO_LOGGING_CATEGORY(lcNetworkActions, "Varnelo.NetworkDetail")
