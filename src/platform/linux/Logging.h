#pragma once

// Every logging category of platform/linux/. Each name is defined once, in Logging.cpp, so one
// logging rule reaches every file that logs under it.

#include <QLoggingCategory>

// The cameras through Qt Multimedia.
Q_DECLARE_LOGGING_CATEGORY(lcCamera)
// Picking and capturing a window on screen.
Q_DECLARE_LOGGING_CATEGORY(lcCapture)
// The displays' power level, which locks the codes when they go to sleep.
Q_DECLARE_LOGGING_CATEGORY(lcDisplaySleep)
// The sleep inhibitor behind Keep Awake.
Q_DECLARE_LOGGING_CATEGORY(lcInhibitor)
// The desktop's notification service.
Q_DECLARE_LOGGING_CATEGORY(lcNotifications)
// The owner's password checked through PAM.
Q_DECLARE_LOGGING_CATEGORY(lcAuth)
// The desktop's screen saver.
Q_DECLARE_LOGGING_CATEGORY(lcScreenSaver)
// The Secret Service.
Q_DECLARE_LOGGING_CATEGORY(lcSecretStore)
// Global shortcuts on the X11 root window.
Q_DECLARE_LOGGING_CATEGORY(lcShortcuts)
Q_DECLARE_LOGGING_CATEGORY(lcTrash)
// KDE Plasma's colour scheme, Night Color and notification server behind the switches.
Q_DECLARE_LOGGING_CATEGORY(lcPlasma)
