#include "platform/linux/FreedesktopScreenSaver.h"

#include "platform/ProcessRunner.h"
#include "platform/SessionBus.h"
#include "platform/ToolPaths.h"
#include "platform/linux/FreedesktopScreenSaverBus.h"
#include "platform/linux/Logging.h"

#include <QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QFileInfo>

using namespace std::chrono_literals;

namespace {

QDBusMessage screenSaverCall(const QString &method)
{
    return QDBusMessage::createMethodCall(FreedesktopScreenSaverBus::service, FreedesktopScreenSaverBus::path,
                                          FreedesktopScreenSaverBus::interface, method);
}

// Whether the fallback can start anything. xdg-screensaver hands "activate" to the
// desktop's own screen-saver tool where it finds one, and otherwise to the X server's
// screen saver through `xset`, which needs an X display; without either it fails
// with the shell's complaint. Desktops with a screen-saver tool of their own offer
// the service on the bus as well, so the fallback is judged by `xset` alone.
bool fallbackCanWork()
{
    return QFileInfo(ToolPaths::path(ToolPaths::Tool::XdgScreensaver)).isExecutable() &&
           !qEnvironmentVariableIsEmpty("DISPLAY") && QFileInfo(ToolPaths::path(ToolPaths::Tool::Xset)).isExecutable();
}

bool isTrueReply(const QDBusMessage &reply)
{
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1 &&
           reply.arguments().first().metaType() == QMetaType::fromType<bool>() && reply.arguments().first().toBool();
}

} // namespace

FreedesktopScreenSaver::FreedesktopScreenSaver(std::optional<QDBusConnection> connection)
    : m_connection(std::move(connection))
{}

QDBusConnection FreedesktopScreenSaver::connection() const
{
    return m_connection ? *m_connection : SessionBus::connection();
}

bool FreedesktopScreenSaver::isAvailable() const
{
    return fallbackCanWork() || FreedesktopScreenSaverBus::isOffered(connection());
}

QCoro::Task<bool> FreedesktopScreenSaver::checkAvailable()
{
    if (fallbackCanWork())
        co_return true;
    // Nothing of this object is used after the first wait.
    QCoro::Task<std::optional<QDBusConnection>> reaching = FreedesktopScreenSaverBus::reach(m_connection);
    const std::optional<QDBusConnection> bus = co_await reaching;
    if (!bus)
        co_return false;
    QCoro::Task<bool> checking = FreedesktopScreenSaverBus::checkOffered(*bus);
    const bool offered = co_await checking;
    co_return offered;
}

QCoro::Task<bool> FreedesktopScreenSaver::isRunning()
{
    const QDBusMessage reply = co_await connection().asyncCall(screenSaverCall(QStringLiteral("GetActive")));
    co_return isTrueReply(reply);
}

QCoro::Task<void> FreedesktopScreenSaver::start()
{
    QDBusMessage call = screenSaverCall(QStringLiteral("SetActive"));
    call << true;
    const QDBusMessage reply = co_await connection().asyncCall(call);
    // Some desktops answer SetActive without a value; only an error or an explicit false is a refusal.
    if (reply.type() == QDBusMessage::ReplyMessage && (reply.arguments().isEmpty() || isTrueReply(reply)))
        co_return;
    qCInfo(lcScreenSaver) << "The screen-saver service did not start the screen saver (" << reply.errorName()
                          << "); trying xdg-screensaver";

    const QStringList arguments{QStringLiteral("activate")};
    const ProcessResult result =
        co_await ProcessRunner::run(ToolPaths::path(ToolPaths::Tool::XdgScreensaver), arguments, std::nullopt, 10s);
    if (result.exitCode != 0) {
        // The script's complaint is for the log; the user reads a sentence.
        qCInfo(lcScreenSaver) << "xdg-screensaver failed with exit code" << result.exitCode << ":"
                              << result.stderr.trimmed().left(500);
        throw ScreenSaverStartError(result.stderr);
    }
}
