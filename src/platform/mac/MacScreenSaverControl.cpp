/*
 * Starts the screen saver by having open -a launch the engine application at the configured path.
 * Availability means only that the path exists, and a failed open becomes a ScreenSaverStartError
 * carrying the untrimmed error text.
 */
#include "platform/mac/MacScreenSaverControl.h"

#include "platform/ProcessRunner.h"
#include "platform/ToolPaths.h"

#include <QFileInfo>

using namespace std::chrono_literals;

MacScreenSaverControl::MacScreenSaverControl(QString engine)
    : m_engine(std::move(engine))
{}

bool MacScreenSaverControl::isAvailable() const
{
    return QFileInfo::exists(m_engine);
}

QCoro::Task<void> MacScreenSaverControl::start()
{
    const QStringList arguments{QStringLiteral("-a"), m_engine};
    const ProcessResult result =
        co_await ProcessRunner::run(ToolPaths::path(ToolPaths::Tool::Open), arguments, std::nullopt, 10s);
    if (result.exitCode != 0)
        throw ScreenSaverStartError(result.stderr);
}
