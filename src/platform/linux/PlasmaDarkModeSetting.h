#pragma once

#include "platform/DesktopSetting.h"

#include <QString>

// KDE Plasma's colour scheme. Plasma's own tool applies a scheme: it writes the user's
// kdeglobals and tells every running application and the panel to follow. Dark is Breeze
// Dark, light is Breeze Light. The state is read from kdeglobals on every read, so a
// scheme chosen in System Settings shows too: dark when the scheme's window background
// is dark.
class PlasmaDarkModeSetting final : public DesktopSetting
{
public:
    static inline const QString darkScheme = QStringLiteral("BreezeDark");
    static inline const QString lightScheme = QStringLiteral("BreezeLight");

    // Available where Plasma's tool is installed.
    [[nodiscard]] bool isAvailable() const override;
    QCoro::Task<bool> isOn() override;
    // Throws "Couldn't change Dark Mode." when the tool fails or kdeglobals doesn't name
    // the scheme afterwards, or the process runner's errors unchanged.
    QCoro::Task<> setOn(bool on) override;

    // Whether the kdeglobals text names a dark scheme: its [Colors:Window] background
    // when it has one, else a scheme whose name says dark.
    [[nodiscard]] static bool isDarkIn(const QString &kdeglobals);
};
