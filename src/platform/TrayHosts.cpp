#include "platform/TrayHosts.h"

#include "platform/linux/DesktopTrayHosts.h"

#include <QGuiApplication>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformsystemtrayicon.h>
#include <qpa/qplatformtheme.h>

#include <memory>

void TrayHosts::report(Kind available, bool known)
{
    report(available, known, m_watcherAnswerAwaited, m_busAwaited);
}

void TrayHosts::report(Kind available, bool known, bool watcherAnswerAwaited, bool busAwaited)
{
    if (available == m_available && known == m_known && watcherAnswerAwaited == m_watcherAnswerAwaited &&
        busAwaited == m_busAwaited)
        return;
    m_available = available;
    m_known = known;
    m_watcherAnswerAwaited = watcherAnswerAwaited;
    m_busAwaited = busAwaited;
    Q_EMIT changed();
}

std::unique_ptr<TrayHosts> TrayHosts::watch(std::optional<QDBusConnection> bus, bool embedding)
{
    auto hosts = std::make_unique<DesktopTrayHosts>(embedding, bus.has_value());
    if (bus)
        hosts->watchBus(*bus);
    return hosts;
}

std::unique_ptr<TrayHosts> TrayHosts::forDesktop()
{
    const QString platform = QGuiApplication::platformName();
    const bool drawsIntoADesktop = platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
    // Xfce's panel gives an item without a menu of its own no secondary click (it opens the
    // panel's menu instead), where the icon it embeds gets every click as it is.
    const bool xfce = qEnvironmentVariable("XDG_CURRENT_DESKTOP").contains(QLatin1String("XFCE"), Qt::CaseInsensitive);
    auto hosts = std::make_unique<DesktopTrayHosts>(platform == QLatin1String("xcb"), drawsIntoADesktop, xfce);
    if (drawsIntoADesktop)
        hosts->watchSessionBusOnceReached();
    return hosts;
}

bool TrayHosts::toolkitIconIsStatusNotifierItem()
{
    // The same question Qt's tray icon asks the platform theme; an icon it makes is only
    // put on the bus when shown, so this one is made and dropped unseen.
    const QPlatformTheme *theme = QGuiApplicationPrivate::platformTheme();
    const std::unique_ptr<QPlatformSystemTrayIcon> icon(theme ? theme->createPlatformSystemTrayIcon() : nullptr);
    return icon != nullptr;
}
