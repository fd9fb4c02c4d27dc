#include "platform/linux/Logging.h"

// Debug lines stay off unless QT_LOGGING_RULES turns them on ("Varnelo.*.debug=true").
Q_LOGGING_CATEGORY(lcCamera, "Varnelo.Camera", QtInfoMsg)
Q_LOGGING_CATEGORY(lcCapture, "Varnelo.WindowCapture", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDisplaySleep, "Varnelo.DisplaySleep", QtInfoMsg)
Q_LOGGING_CATEGORY(lcInhibitor, "Varnelo.KeepAwake", QtInfoMsg)
Q_LOGGING_CATEGORY(lcNotifications, "Varnelo.LocalNotifications", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAuth, "Varnelo.OwnerAuth", QtInfoMsg)
Q_LOGGING_CATEGORY(lcScreenSaver, "Varnelo.ScreenSaver", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSecretStore, "Varnelo.SecretStore", QtInfoMsg)
Q_LOGGING_CATEGORY(lcShortcuts, "Varnelo.Shortcuts", QtInfoMsg)
Q_LOGGING_CATEGORY(lcTrash, "Varnelo.Trash", QtInfoMsg)
