#include "app/Logging.h"

Q_LOGGING_CATEGORY(lcStartup, "Varnelo.Startup")
Q_LOGGING_CATEGORY(lcStatusPanel, "Varnelo.StatusPanel")
