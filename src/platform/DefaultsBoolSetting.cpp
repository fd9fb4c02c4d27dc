/*
 * Boolean switches kept as a key in a defaults domain: isOn() reads the stored value through
 * DefaultsReader, and setOn() writes it through DefaultsCLI and then, when a restart application
 * is named, calls killall on it after the write. An inverted switch is on when the stored value is
 * false.
 */
#include "DefaultsBoolSetting.h"

#include "DefaultsCLI.h"
#include "DefaultsReader.h"

std::unique_ptr<DefaultsBoolSetting> DefaultsBoolSetting::hideDesktopIcons()
{
    return std::make_unique<DefaultsBoolSetting>(SwitchID::hideDesktopIcons, QStringLiteral("com.apple.finder"),
                                                 QStringLiteral("CreateDesktop"), true, QStringLiteral("Finder"));
}

std::unique_ptr<DefaultsBoolSetting> DefaultsBoolSetting::stageManager()
{
    return std::make_unique<DefaultsBoolSetting>(SwitchID::stageManager, QStringLiteral("com.apple.WindowManager"),
                                                 QStringLiteral("GloballyEnabled"), false, std::nullopt);
}

DefaultsBoolSetting::DefaultsBoolSetting(SwitchID id, QString domain, QString key, bool inverted,
                                         std::optional<QString> restartApplication)
    : m_id(id)
    , m_domain(std::move(domain))
    , m_key(std::move(key))
    , m_inverted(inverted)
    , m_restartApplication(std::move(restartApplication))
{}

QCoro::Task<bool> DefaultsBoolSetting::isOn()
{
    const std::optional<bool> value = DefaultsReader::readBool(m_domain, m_key);
    // A key with no stored value reads as off, inverted or not; for hideDesktopIcons, a stored
    // CreateDesktop false gives true.
    co_return value.has_value() && *value != m_inverted;
}

QCoro::Task<> DefaultsBoolSetting::setOn(bool on)
{
    // Copied before the first suspension: the owner may be gone when the write ends.
    const std::optional<QString> restart = m_restartApplication;
    // An inverted switch stores the opposite: turning hideDesktopIcons on writes CreateDesktop
    // false.
    co_await DefaultsCLI::writeBool(m_domain, m_key, on != m_inverted, m_id);
    if (restart)
        co_await DefaultsCLI::killall(*restart);
}
