/*
 * Reads and writes the GNOME color-scheme key as a dark-mode switch: "prefer-dark" is on, any
 * other value is off, and turning it off writes "default".
 */
#include "platform/linux/GSettingsDarkModeSetting.h"

#include "platform/UserError.h"

GSettingsDarkModeSetting::GSettingsDarkModeSetting()
    : m_colorScheme("org.gnome.desktop.interface", "color-scheme")
{}

QCoro::Task<bool> GSettingsDarkModeSetting::isOn()
{
    co_return m_colorScheme.readString() == QStringLiteral("prefer-dark");
}

QCoro::Task<> GSettingsDarkModeSetting::setOn(bool on)
{
    // Waits until the key can be written; a write that is still refused after that becomes a
    // UserError.
    auto writable = GSettingsKey::untilWritable();
    co_await writable;
    if (!m_colorScheme.writeString(on ? QStringLiteral("prefer-dark") : QStringLiteral("default")))
        throw UserError(QStringLiteral("Couldn't change Dark Mode."));
    co_return;
}
