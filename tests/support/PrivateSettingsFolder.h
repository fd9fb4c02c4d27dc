#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QtGlobal>

#include <glib.h>

// Points GLib's configuration folder and its settings backend at a test's own folder,
// so the user's settings are never read or written. Call it before anything asks GLib
// for either: both are fixed on first use for the life of the process, and a test that
// came too late stops rather than touch the user's folder.
inline void useOwnSettingsFolder(const QString &folder, const char *backend)
{
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder));
    qputenv("GSETTINGS_BACKEND", backend);
    if (QDir::cleanPath(QString::fromUtf8(g_get_user_config_dir())) != QDir::cleanPath(folder))
        qFatal("GLib fixed the configuration folder before the test could move it; refusing to touch it");
}
