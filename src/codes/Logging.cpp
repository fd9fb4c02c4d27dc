/*
 * Defines the logging categories for the codes, their vault and the favicons.
 */
#include "codes/Logging.h"

Q_LOGGING_CATEGORY(lcCodes, "Varnelo.codes")
Q_LOGGING_CATEGORY(lcCodeVault, "Varnelo.CodeVault")
Q_LOGGING_CATEGORY(lcFavicon, "Varnelo.Favicon")
