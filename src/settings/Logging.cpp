#include "settings/Logging.h"

Q_LOGGING_CATEGORY(lcSettings, "Varnelo.Settings")
