/*
 * Reads dark mode from the global AppleInterfaceStyle default and switches it by running an
 * AppleScript through System Events.
 */
#include "AppleScriptDarkModeSetting.h"

#include "AppleScriptRunner.h"
#include "DefaultsReader.h"

QCoro::Task<bool> AppleScriptDarkModeSetting::isOn()
{
    // Only the exact text Dark counts as on.
    co_return DefaultsReader::readString(DefaultsReader::globalDomain, QStringLiteral("AppleInterfaceStyle")) ==
        QStringLiteral("Dark");
}

QCoro::Task<> AppleScriptDarkModeSetting::setOn(bool on)
{
    const QString script =
        QStringLiteral("tell application \"System Events\" to tell appearance preferences to set dark mode to ") +
        (on ? QStringLiteral("true") : QStringLiteral("false"));
    co_await AppleScriptRunner::run(script, SwitchID::darkMode);
}
