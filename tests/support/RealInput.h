#pragma once

#include <QPoint>
#include <QProcess>
#include <QString>
#include <QStringList>

// Real input through the X server, as a user's arrives: a click to whatever window is
// there, keys to whichever window has the keyboard, with the window manager's say.

inline bool runXdotool(const QStringList &arguments)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("/usr/bin/xdotool"), arguments);
    return xdotool.waitForFinished(5000) && xdotool.exitCode() == 0;
}

// A press and release of a button at a place on the screen.
inline bool clickAt(const QPoint &place, int button = 1)
{
    return runXdotool({QStringLiteral("mousemove"), QString::number(place.x()), QString::number(place.y()),
                       QStringLiteral("click"), QString::number(button)});
}

// A press and release of a key, such as "Escape" or "ctrl+f".
inline bool pressKey(const QString &key)
{
    return runXdotool({QStringLiteral("key"), key});
}

// Text typed key by key, such as "ab", to whichever window has the keyboard.
inline bool typeText(const QString &text)
{
    return runXdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
}
