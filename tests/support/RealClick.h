#pragma once

#include <QPoint>
#include <QProcess>
#include <QString>

// A real press and release of a button at a place on the screen, through the X server,
// as a user's click arrives: to whatever window is there, with the window manager's say.
inline bool clickAt(const QPoint &place, int button)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("/usr/bin/xdotool"),
                  {QStringLiteral("mousemove"), QString::number(place.x()), QString::number(place.y()),
                   QStringLiteral("click"), QString::number(button)});
    return xdotool.waitForFinished(5000) && xdotool.exitCode() == 0;
}
