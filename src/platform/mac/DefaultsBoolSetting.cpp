/*
 * Turns a Boolean preference into an on/off switch. Both reading and writing compare the stored
 * value with m_inverted, and after a successful write a named application may be ended so it reads
 * the value again.
 */
#include "platform/mac/DefaultsBoolSetting.h"

#include "platform/mac/DefaultsCLI.h"
#include "platform/mac/DefaultsReader.h"

std::unique_ptr<DefaultsBoolSetting> DefaultsBoolSetting::hideDesktopIcons()
{
    // Inverted, with Finder restarted: switching on writes CreateDesktop false and then ends
    // Finder.
    return std::make_unique<DefaultsBoolSetting>(QStringLiteral("com.apple.finder"), QStringLiteral("CreateDesktop"),
                                                 true, QStringLiteral("Finder"));
}

std::unique_ptr<DefaultsBoolSetting> DefaultsBoolSetting::stageManager()
{
    // Not inverted and nothing restarted, so switching on writes GloballyEnabled true.
    return std::make_unique<DefaultsBoolSetting>(QStringLiteral("com.apple.WindowManager"),
                                                 QStringLiteral("GloballyEnabled"), false, std::nullopt);
}

DefaultsBoolSetting::DefaultsBoolSetting(QString domain, QString key, bool inverted,
                                         std::optional<QString> restartApplication)
    : m_domain(std::move(domain))
    , m_key(std::move(key))
    , m_inverted(inverted)
    , m_restartApplication(std::move(restartApplication))
{}

QCoro::Task<bool> DefaultsBoolSetting::isOn()
{
    const std::optional<bool> value = DefaultsReader::readBool(m_domain, m_key);
    // The comparison acts as an exclusive or: with inversion a stored false gives on, and an
    // absent key gives off either way.
    co_return value.has_value() && *value != m_inverted;
}

QCoro::Task<> DefaultsBoolSetting::setOn(bool on)
{
    // Copied before the first suspension: the owner may be gone when the write ends.
    const std::optional<QString> restart = m_restartApplication;
    co_await DefaultsCLI::writeBool(m_domain, m_key, on != m_inverted);
    if (restart)
        co_await DefaultsCLI::killall(*restart);
}
