#include "platform/linux/FreedesktopSleepInhibitor.h"

#include "platform/SessionBus.h"
#include "platform/linux/FreedesktopScreenSaverBus.h"
#include "platform/linux/Logging.h"

#include <QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>

namespace {

// Shown by the desktop in its list of what keeps the screen on, as application and reason.
const QString holdName = QStringLiteral("Varnelo Keep Awake");

} // namespace

FreedesktopSleepInhibitor::FreedesktopSleepInhibitor(std::optional<QDBusConnection> connection)
    : m_connection(std::move(connection))
{}

QDBusConnection FreedesktopSleepInhibitor::connection() const
{
    return m_connection ? *m_connection : SessionBus::connection();
}

bool FreedesktopSleepInhibitor::isAvailable() const
{
    return FreedesktopScreenSaverBus::isOffered(connection());
}

QCoro::Task<bool> FreedesktopSleepInhibitor::checkAvailable()
{
    // Nothing of this object is used after the first wait.
    QCoro::Task<std::optional<QDBusConnection>> reaching = FreedesktopScreenSaverBus::reach(m_connection);
    const std::optional<QDBusConnection> bus = co_await reaching;
    if (!bus)
        co_return false;
    QCoro::Task<bool> checking = FreedesktopScreenSaverBus::checkOffered(*bus);
    const bool offered = co_await checking;
    co_return offered;
}

QCoro::Task<quint32> FreedesktopSleepInhibitor::inhibit()
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(FreedesktopScreenSaverBus::service, FreedesktopScreenSaverBus::path,
                                       FreedesktopScreenSaverBus::interface, QStringLiteral("Inhibit"));
    call << holdName << holdName;
    // Only locals after the wait: this object may be gone by the time the reply comes.
    const QDBusMessage reply = co_await connection().asyncCall(call);
    if (reply.type() == QDBusMessage::ErrorMessage)
        throw DisplaySleepInhibitError(QStringLiteral("D-Bus error %1").arg(reply.errorName()));
    const QList<QVariant> arguments = reply.arguments();
    if (arguments.size() != 1 || arguments.first().metaType() != QMetaType::fromType<uint>())
        throw DisplaySleepInhibitError(QStringLiteral("unexpected D-Bus reply %1").arg(reply.signature()));
    co_return arguments.first().toUInt();
}

void FreedesktopSleepInhibitor::release(quint32 hold)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(FreedesktopScreenSaverBus::service, FreedesktopScreenSaverBus::path,
                                       FreedesktopScreenSaverBus::interface, QStringLiteral("UnInhibit"));
    call << hold;
    auto *watcher = new QDBusPendingCallWatcher(connection().asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher] {
        if (watcher->isError())
            qCWarning(lcInhibitor) << "Couldn't release the keep-awake hold:" << watcher->error().name();
        watcher->deleteLater();
    });
}
