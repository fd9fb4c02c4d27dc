#include "platform/UsableArea.h"

#include "platform/SessionBus.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QScreen>

namespace {

// Plasma's shell keeps the usable area of each screen, its own panels and other shells'
// docks left out, and answers for a screen by its name.
const QString kShellService = QStringLiteral("org.kde.plasmashell");
const QString kStrutsPath = QStringLiteral("/StrutManager");
const QString kStrutsInterface = QStringLiteral("org.kde.PlasmaShell.StrutManager");

bool qtKnowsNoWorkArea(const QScreen *screen)
{
    return screen->availableGeometry() == screen->geometry();
}

} // namespace

UsableArea::UsableArea(QObject *parent)
    : QObject(parent)
{}

std::unique_ptr<UsableArea> UsableArea::forDesktop()
{
    auto area = std::make_unique<UsableArea>();
    const QString platform = QGuiApplication::platformName();
    area->m_asksShell = platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
    return area;
}

QRect UsableArea::of(QScreen *screen) const
{
    if (screen == nullptr)
        return {};
    const QRect available = screen->availableGeometry();
    if (!qtKnowsNoWorkArea(screen))
        return available;
    const QRect told = m_told.value(screen->name()) & available;
    return told.isEmpty() ? available : told;
}

void UsableArea::refresh()
{
    if (!m_asksShell)
        return;
    QDBusConnection bus = SessionBus::connection();
    if (!bus.isConnected())
        return;
    for (QScreen *screen : QGuiApplication::screens()) {
        if (!qtKnowsNoWorkArea(screen))
            continue;
        QDBusMessage call = QDBusMessage::createMethodCall(kShellService, kStrutsPath, kStrutsInterface,
                                                           QStringLiteral("availableScreenRect"));
        call << screen->name();
        // A shell installed but not running (another desktop's session) stays so.
        call.setAutoStartService(false);
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, name = screen->name()](QDBusPendingCallWatcher *answered) {
                    answered->deleteLater();
                    const QDBusPendingReply<QRect> reply = *answered;
                    // No shell, or one that knows no such screen: Qt's own stands.
                    const QRect told = reply.isValid() ? reply.value() : QRect();
                    if (told == m_told.value(name))
                        return;
                    if (told.isEmpty())
                        m_told.remove(name);
                    else
                        m_told.insert(name, told);
                    Q_EMIT changed();
                });
    }
}
