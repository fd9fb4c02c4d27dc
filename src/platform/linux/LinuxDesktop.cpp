/*
 * Maps the XDG_CURRENT_DESKTOP list to a LinuxDesktop value by scanning its names in order and
 * comparing them without regard to case.
 */
#include "platform/linux/LinuxDesktop.h"

#include <QStringList>

LinuxDesktop linuxDesktopNamed(const QString &currentDesktop)
{
    const QStringList names = currentDesktop.split(u':', Qt::SkipEmptyParts);
    // For "ubuntu:GNOME", ubuntu matches nothing and GNOME gives gnome. An empty or unset variable
    // gives other.
    for (const QString &name : names) {
        if (name.compare(QLatin1String("KDE"), Qt::CaseInsensitive) == 0)
            return LinuxDesktop::plasma;
        if (name.compare(QLatin1String("GNOME"), Qt::CaseInsensitive) == 0)
            return LinuxDesktop::gnome;
    }
    return LinuxDesktop::other;
}

LinuxDesktop currentLinuxDesktop()
{
    return linuxDesktopNamed(qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
}
