#pragma once

#include "platform/DesktopSetting.h"

#include <QString>

#include <memory>
#include <optional>

// A setting kept as a Boolean in another application's preferences, read directly
// and written with the defaults tool (the macOS form of Hide Desktop Icons and
// Stage Manager).
class DefaultsBoolSetting final : public DesktopSetting
{
public:
    // Finder's CreateDesktop says whether Finder draws the desktop, so the switch's
    // "icons hidden" is its inverse; Finder reads it only when it starts again.
    [[nodiscard]] static std::unique_ptr<DefaultsBoolSetting> hideDesktopIcons();
    [[nodiscard]] static std::unique_ptr<DefaultsBoolSetting> stageManager();

    DefaultsBoolSetting(QString domain, QString key, bool inverted, std::optional<QString> restartApplication);

    [[nodiscard]] bool isAvailable() const override { return true; }
    // On when the value is present and (inverted: false) true; absent or unreadable is off.
    QCoro::Task<bool> isOn() override;
    // Writes the value; only after a successful write is the application restarted,
    // and a failed restart is ignored.
    QCoro::Task<> setOn(bool on) override;

private:
    QString m_domain;
    QString m_key;
    bool m_inverted;
    std::optional<QString> m_restartApplication;
};
