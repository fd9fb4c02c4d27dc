#include "platform/linux/Logging.h"

Q_LOGGING_CATEGORY(lcCamera, "Varnelo.Camera")
Q_LOGGING_CATEGORY(lcCapture, "Varnelo.WindowCapture")
Q_LOGGING_CATEGORY(lcDisplaySleep, "Varnelo.DisplaySleep")
Q_LOGGING_CATEGORY(lcInhibitor, "Varnelo.KeepAwake")
Q_LOGGING_CATEGORY(lcNotifications, "Varnelo.LocalNotifications")
Q_LOGGING_CATEGORY(lcAuth, "Varnelo.OwnerAuth")
Q_LOGGING_CATEGORY(lcScreenSaver, "Varnelo.ScreenSaver")
Q_LOGGING_CATEGORY(lcSecretStore, "Varnelo.SecretStore")
Q_LOGGING_CATEGORY(lcShortcuts, "Varnelo.Shortcuts")
Q_LOGGING_CATEGORY(lcTrash, "Varnelo.Trash")
