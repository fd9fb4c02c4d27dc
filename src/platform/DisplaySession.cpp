#include "platform/DisplaySession.h"

DisplaySession::Environment DisplaySession::Environment::current()
{
    return {qEnvironmentVariable("XDG_SESSION_TYPE"), qEnvironmentVariable("DISPLAY"),
            qEnvironmentVariable("WAYLAND_DISPLAY"), qEnvironmentVariable("QT_QPA_PLATFORM")};
}

bool DisplaySession::isWayland(const Environment &environment)
{
    // A nested compositor or a session started by hand may leave the session type unset.
    return environment.sessionType.compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0 ||
           !environment.waylandDisplay.isEmpty();
}

std::optional<QString> DisplaySession::preferredPlatform(const Environment &environment)
{
    // What the user asked for stands, native Wayland included.
    if (!environment.qpaPlatform.trimmed().isEmpty())
        return std::nullopt;
    if (isWayland(environment) && !environment.display.isEmpty())
        return QStringLiteral("xcb");
    return std::nullopt;
}

void DisplaySession::applyPreferredPlatform()
{
    if (const std::optional<QString> platform = preferredPlatform(Environment::current()))
        qputenv("QT_QPA_PLATFORM", platform->toLocal8Bit());
}
