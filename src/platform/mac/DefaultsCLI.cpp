/*
 * Wraps two command-line tools with 10-second limits. writeBool turns a non-zero exit from
 * defaults into a UserError naming the domain, the key and the tool's error text, while killall
 * only logs what goes wrong.
 */
#include "platform/mac/DefaultsCLI.h"

#include "platform/ProcessRunner.h"
#include "platform/ToolPaths.h"
#include "platform/UserError.h"
#include "platform/mac/Logging.h"

using namespace std::chrono_literals;

QCoro::Task<> DefaultsCLI::writeBool(QString domain, QString key, bool value)
{
    const QStringList arguments{QStringLiteral("write"), domain, key, QStringLiteral("-bool"),
                                value ? QStringLiteral("true") : QStringLiteral("false")};
    const ProcessResult result =
        co_await ProcessRunner::run(ToolPaths::path(ToolPaths::Tool::Defaults), arguments, std::nullopt, 10s);
    if (result.exitCode != 0)
        throw UserError(QStringLiteral("Couldn't write %1 %2: %3").arg(domain, key, result.stderr.trimmed()));
}

QCoro::Task<> DefaultsCLI::killall(QString name)
{
    try {
        const QStringList arguments{name};
        // The exit code is never checked, so killall's own failures are never reported either.
        co_await ProcessRunner::run(ToolPaths::path(ToolPaths::Tool::Killall), arguments, std::nullopt, 10s);
    } catch (const std::exception &error) {
        qCInfo(lcDefaultsCLI, "Ignoring a failed killall: %s", error.what());
    }
}
