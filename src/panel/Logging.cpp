#include "panel/Logging.h"

Q_LOGGING_CATEGORY(lcNetworkActions, "Varnelo.NetworkDetail")
