/*
 * Runs AppleScript source through osascript with a 60-second limit. A zero exit gives the trimmed
 * output; any other exit throws, and the trimmed error text chooses between Automation-permission
 * advice and the raw error.
 */
#include "platform/mac/AppleScriptRunner.h"

#include "platform/ProcessRunner.h"
#include "platform/ToolPaths.h"
#include "platform/UserError.h"

using namespace std::chrono_literals;

QCoro::Task<QString> AppleScriptRunner::run(QString source, QString feature)
{
    const QStringList arguments{QStringLiteral("-e"), source};
    const ProcessResult result =
        co_await ProcessRunner::run(ToolPaths::path(ToolPaths::Tool::Osascript), arguments, std::nullopt, 60s);
    if (result.exitCode == 0)
        co_return result.stdout.trimmed();

    const QString error = result.stderr.trimmed();
    // -1743 is the Apple Event error for a target the user hasn't allowed Varnelo to control.
    if (error.contains(QLatin1String("-1743")) || error.contains(QLatin1String("not authorized"), Qt::CaseInsensitive))
        throw UserError(feature + QStringLiteral(" needs Automation permission."),
                        QStringLiteral("Open System Settings → Privacy & Security → Automation and allow Varnelo "
                                       "to control System Events and Finder."));
    // An empty error text falls back to a fixed sentence, so the thrown error never carries a
    // blank message.
    throw UserError(error.isEmpty() ? QStringLiteral("AppleScript failed.") : error);
}
