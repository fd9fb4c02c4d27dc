/*
 * Defines the logging categories that Logging.h declares, one for each identifier, each with the
 * dotted name that a logging rule matches to turn its output on or off.
 */
#include "platform/linux/Logging.h"
#include "platform/LoggingCategory.h"

// The macro comes from platform/LoggingCategory.h. An identifier and its category name need not
// match: lcCapture logs under WindowCapture and lcInhibitor under KeepAwake.
VARNELO_LOGGING_CATEGORY(lcCamera, "Varnelo.Camera")
VARNELO_LOGGING_CATEGORY(lcCapture, "Varnelo.WindowCapture")
VARNELO_LOGGING_CATEGORY(lcDisplaySleep, "Varnelo.DisplaySleep")
VARNELO_LOGGING_CATEGORY(lcInhibitor, "Varnelo.KeepAwake")
VARNELO_LOGGING_CATEGORY(lcNotifications, "Varnelo.LocalNotifications")
VARNELO_LOGGING_CATEGORY(lcAuth, "Varnelo.OwnerAuth")
VARNELO_LOGGING_CATEGORY(lcScreenSaver, "Varnelo.ScreenSaver")
VARNELO_LOGGING_CATEGORY(lcSecretStore, "Varnelo.SecretStore")
VARNELO_LOGGING_CATEGORY(lcShortcuts, "Varnelo.Shortcuts")
VARNELO_LOGGING_CATEGORY(lcTrash, "Varnelo.Trash")
VARNELO_LOGGING_CATEGORY(lcPlasma, "Varnelo.Plasma")
