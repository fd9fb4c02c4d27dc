#include "platform/WindowSystem.h"

#include <QGuiApplication>

bool WindowSystem::isNativeWayland()
{
    // "wayland", or a variant such as "wayland-egl".
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}
