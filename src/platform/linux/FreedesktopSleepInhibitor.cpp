/*
 * Keeps the display awake through the screen-saver service's Inhibit call and lets go through
 * UnInhibit, on a given connection or on the shared session bus. inhibit awaits the reply and
 * turns an error, or a reply of the wrong shape, into a DisplaySleepInhibitError. For an error,
 * refusal builds that error's sentence from the error name. The number inhibit returns is the hold
 * that release later sends back. release does not wait for an answer and only logs a failed one.
 * Availability is checked either synchronously or, without blocking, once the session bus has
 * settled.
 */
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

// The sentence for a refused or failed Inhibit call: what is missing, or the service's own words.
QString refusal(const QDBusMessage &reply)
{
    const QString name = reply.errorName();
    // These names mean the service or its object is absent, or the bus has gone, so they all read
    // as no service. Any other name falls through to the service's own message.
    if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
        name == QLatin1String("org.freedesktop.DBus.Error.UnknownObject") ||
        name == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod") ||
        name == QLatin1String("org.freedesktop.DBus.Error.Disconnected"))
        return QStringLiteral("No screen-saver service is running.");
    // The call went out, but no answer came back within the bus's limit.
    if (name == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
        name == QLatin1String("org.freedesktop.DBus.Error.Timeout"))
        return QStringLiteral("The screen-saver service didn't answer.");
    const QString message = reply.errorMessage().trimmed();
    // An error with no text of its own still gets a whole sentence.
    if (message.isEmpty())
        return QStringLiteral("The screen-saver service refused.");
    // For example, an error message of "Not allowed" becomes "The screen-saver service refused:
    // Not allowed.", while "Not allowed." keeps its single full stop.
    return QStringLiteral("The screen-saver service refused: %1%2")
        .arg(message, message.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral("."));
}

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
    // The same name goes into both arguments: the application and the reason that the desktop
    // lists.
    call << holdName << holdName;
    // Only locals after the wait: this object may be gone by the time the reply comes.
    const QDBusMessage reply = co_await connection().asyncCall(call);
    // The bus error name goes to the log, and the user gets refusal's sentence.
    if (reply.type() == QDBusMessage::ErrorMessage) {
        qCDebug(lcInhibitor) << "Inhibit failed:" << reply.errorName() << reply.errorMessage();
        throw DisplaySleepInhibitError(refusal(reply));
    }
    const QList<QVariant> arguments = reply.arguments();
    // Anything but exactly one uint argument is rejected, because that number is what release must
    // send back.
    if (arguments.size() != 1 || arguments.first().metaType() != QMetaType::fromType<uint>()) {
        qCDebug(lcInhibitor) << "Inhibit answered with the signature" << reply.signature();
        throw DisplaySleepInhibitError(QStringLiteral("The screen-saver service gave an answer Varnelo can't read."));
    }
    co_return arguments.first().toUInt();
}

// Returns before the service answers, so a failed release is only ever logged.
void FreedesktopSleepInhibitor::release(quint32 hold)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(FreedesktopScreenSaverBus::service, FreedesktopScreenSaverBus::path,
                                       FreedesktopScreenSaverBus::interface, QStringLiteral("UnInhibit"));
    call << hold;
    // The watcher has no parent and deletes itself once the call finishes.
    auto *watcher = new QDBusPendingCallWatcher(connection().asyncCall(call));
    // The watcher itself is the context object, so the lambda lives exactly as long as the watcher
    // does.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher] {
        if (watcher->isError())
            qCWarning(lcInhibitor) << "Couldn't release the keep-awake hold:" << watcher->error().name();
        watcher->deleteLater();
    });
}
