#include "platform/mac/Logging.h"

Q_LOGGING_CATEGORY(lcDefaultsCLI, "Varnelo.DefaultsCLI")
Q_LOGGING_CATEGORY(lcDoNotDisturb, "Varnelo.DoNotDisturb")
