#include "deploys/Logging.h"

Q_LOGGING_CATEGORY(lcDeploys, "Varnelo.Deploys")
