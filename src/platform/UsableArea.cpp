#include "platform/UsableArea.h"

#include "platform/SessionBus.h"
#include "platform/linux/PlasmaBus.h"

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
    : UsableArea(PlasmaBus::answerLimit, parent)
{}

UsableArea::UsableArea(std::chrono::milliseconds answerLimit, QObject *parent)
    : QObject(parent)
    , m_answerLimit(answerLimit)
{}

std::unique_ptr<UsableArea> UsableArea::forDesktop()
{
    auto area = std::make_unique<UsableArea>();
    const QString platform = QGuiApplication::platformName();
    area->m_asksShell = platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
    return area;
}

QRect UsableArea::of(QScreen *screen, const QSize &held) const
{
    if (screen == nullptr)
        return {};
    const QRect available = screen->availableGeometry();
    if (!qtKnowsNoWorkArea(screen))
        return available;
    const QRect told = m_told.value(screen->name()) & available;
    // No desktop's bars leave so little of a screen: an area that cannot hold what is
    // placed in it is a shell's mistake, and placing by it would put that off the area.
    const bool holds = !told.isEmpty() && told.width() >= held.width() && told.height() >= held.height();
    return holds ? told : available;
}

void UsableArea::refresh()
{
    if (!m_asksShell)
        return;
    QDBusConnection bus = SessionBus::connection();
    if (!bus.isConnected())
        return;
    for (QScreen *screen : QGuiApplication::screens()) {
        if (!qtKnowsNoWorkArea(screen) || m_asking.contains(screen->name()))
            continue;
        QDBusMessage call = QDBusMessage::createMethodCall(kShellService, kStrutsPath, kStrutsInterface,
                                                           QStringLiteral("availableScreenRect"));
        call << screen->name();
        // A shell installed but not running (another desktop's session) stays so.
        call.setAutoStartService(false);
        m_asking.insert(screen->name());
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, int(m_answerLimit.count())), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, name = screen->name()](QDBusPendingCallWatcher *answered) {
                    answered->deleteLater();
                    m_asking.remove(name);
                    const QDBusPendingReply<QRect> reply = *answered;
                    // A shell that did not answer in time told nothing new; the next
                    // opening asks it again.
                    if (reply.isError() && PlasmaBus::isNoAnswer(reply.reply()))
                        return;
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
