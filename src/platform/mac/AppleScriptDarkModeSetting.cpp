/*
 * Reads and sets the macOS appearance. isOn compares the global interface style with "Dark" and
 * runs nothing, while setOn builds a one-line System Events script and passes it to the script
 * runner under the name "Dark Mode".
 */
#include "platform/mac/AppleScriptDarkModeSetting.h"

#include "platform/mac/AppleScriptRunner.h"
#include "platform/mac/DefaultsReader.h"

QCoro::Task<bool> AppleScriptDarkModeSetting::isOn()
{
    co_return DefaultsReader::readString(DefaultsReader::globalDomain, QStringLiteral("AppleInterfaceStyle")) ==
        QStringLiteral("Dark");
}

QCoro::Task<> AppleScriptDarkModeSetting::setOn(bool on)
{
    const QString script =
        QStringLiteral("tell application \"System Events\" to tell appearance preferences to set dark mode to ") +
        (on ? QStringLiteral("true") : QStringLiteral("false"));
    co_await AppleScriptRunner::run(script, QStringLiteral("Dark Mode"));
}
