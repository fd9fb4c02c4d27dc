#include "usage/Logging.h"

Q_LOGGING_CATEGORY(lcUsage, "Varnelo.Usage")
