#include "platform/linux/PlasmaNightColorControl.h"

#include "platform/ProcessRunner.h"
#include "platform/ToolPaths.h"
#include "platform/linux/Logging.h"
#include "platform/linux/PlasmaBus.h"

#include <QByteArrayList>
#include <QCoroTimer>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QFileInfo>
#include <QHash>

using namespace std::chrono_literals;

namespace {

// KWin takes the change up when the notification reaches it, and a KWin that reads its
// configuration slowly (or not at all) would still report the old state: the change counts
// as made once KWin reports the new one, within this limit.
constexpr auto followLimit = 3s;
constexpr auto followCheckGap = 50ms;

QCoro::Task<std::optional<bool>> readKWinFlag(std::optional<QDBusConnection> given, QString property)
{
    auto reaching = PlasmaBus::reach(std::move(given));
    const std::optional<QDBusConnection> bus = co_await reaching;
    if (!bus)
        co_return std::nullopt;
    auto reading = PlasmaBus::readProperty(*bus, PlasmaNightColorControl::service, PlasmaNightColorControl::path,
                                           PlasmaNightColorControl::interface, property);
    const std::optional<QVariant> value = co_await reading;
    if (!value || value->metaType() != QMetaType::fromType<bool>())
        co_return std::nullopt;
    co_return value->toBool();
}

// KConfig's change notification, which KWin's configuration watcher listens for: the
// groups of kwinrc that changed and the keys changed in each. Sent on the connection the
// state is then read on, so the notification reaches KWin before the read does.
bool notifyKWin(QDBusConnection bus)
{
    using Changes = QHash<QString, QByteArrayList>;
    qDBusRegisterMetaType<QByteArrayList>();
    qDBusRegisterMetaType<Changes>();
    QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/kwinrc"), QStringLiteral("org.kde.kconfig.notify"), QStringLiteral("ConfigChanged"));
    signal << QVariant::fromValue(Changes{{QStringLiteral("NightColor"), {QByteArrayLiteral("Active")}}});
    return bus.send(signal);
}

} // namespace

PlasmaNightColorControl::PlasmaNightColorControl(std::optional<QDBusConnection> connection)
    : m_connection(std::move(connection))
{}

PlasmaNightColorControl::~PlasmaNightColorControl() = default;

QCoro::Task<bool> PlasmaNightColorControl::checkSupported()
{
    if (!QFileInfo(ToolPaths::path(ToolPaths::Tool::Kwriteconfig5)).isExecutable())
        co_return false;
    // The control lives as long as the switch that waits here.
    auto reaching = PlasmaBus::reach(m_connection);
    const std::optional<QDBusConnection> bus = co_await reaching;
    if (!bus)
        co_return false;
    if (!m_watcher) {
        // Followed before KWin is asked, so a KWin that comes after this check is heard of.
        m_watcher = std::make_unique<QDBusServiceWatcher>(service, *bus, QDBusServiceWatcher::WatchForRegistration);
        QObject::connect(m_watcher.get(), &QDBusServiceWatcher::serviceRegistered, m_watcher.get(),
                         [this] { serviceAppeared(); });
    }
    auto reading = readKWinFlag(*bus, QStringLiteral("available"));
    const std::optional<bool> available = co_await reading;
    m_supported = available.value_or(false);
    co_return m_supported;
}

QCoro::Task<std::optional<bool>> PlasmaNightColorControl::readEnabled()
{
    auto reading = readKWinFlag(m_connection, QStringLiteral("enabled"));
    const std::optional<bool> enabled = co_await reading;
    co_return enabled;
}

QCoro::Task<bool> PlasmaNightColorControl::setEnabled(bool enabled)
{
    const QStringList arguments{QStringLiteral("--file"),
                                QStringLiteral("kwinrc"),
                                QStringLiteral("--group"),
                                QStringLiteral("NightColor"),
                                QStringLiteral("--key"),
                                QStringLiteral("Active"),
                                QStringLiteral("--type"),
                                QStringLiteral("bool"),
                                enabled ? QStringLiteral("true") : QStringLiteral("false")};
    const ProcessResult result =
        co_await ProcessRunner::run(ToolPaths::path(ToolPaths::Tool::Kwriteconfig5), arguments, std::nullopt, 10s);
    if (result.exitCode != 0) {
        qCInfo(lcPlasma) << "kwriteconfig5 failed with exit code" << result.exitCode << ":"
                         << result.stderr.trimmed().left(500);
        co_return false;
    }
    auto reaching = PlasmaBus::reach(m_connection);
    const std::optional<QDBusConnection> bus = co_await reaching;
    if (!bus || !notifyKWin(*bus)) {
        qCInfo(lcPlasma, "KWin could not be told of the Night Color change.");
        co_return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + followLimit;
    for (;;) {
        auto reading = readKWinFlag(m_connection, QStringLiteral("enabled"));
        const std::optional<bool> now = co_await reading;
        if (now == enabled)
            co_return true;
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        co_await QCoro::sleepFor(followCheckGap);
    }
    qCInfo(lcPlasma, "KWin did not take up the Night Color change.");
    co_return false;
}
