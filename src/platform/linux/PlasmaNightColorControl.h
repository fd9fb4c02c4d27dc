#pragma once

#include "platform/NightShiftControl.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>

#include <memory>
#include <optional>

// KWin's Night Color. KWin follows "Active" in the [NightColor] group of kwinrc, written
// here by Plasma's kwriteconfig5, and takes a change up when KConfig's change notification
// names it, which this sends itself (Plasma 5's kwriteconfig5 cannot); the state is what
// KWin reports it runs with. Supported where KWin offers Night Color and says the displays
// can do it.
class PlasmaNightColorControl final : public NightShiftControl
{
public:
    static inline const QString service = QStringLiteral("org.kde.KWin");
    static inline const QString path = QStringLiteral("/ColorCorrect");
    static inline const QString interface = QStringLiteral("org.kde.kwin.ColorCorrect");

    // `connection` for tests; the shared session bus otherwise.
    explicit PlasmaNightColorControl(std::optional<QDBusConnection> connection = std::nullopt);
    ~PlasmaNightColorControl() override;

    // What the last check found; false until one answered.
    [[nodiscard]] bool isSupported() const override { return m_supported; }
    [[nodiscard]] bool checksSupportLater() const override { return true; }
    // From the first check on, KWin's name on the bus is followed: a KWin that comes after
    // it (or again) is announced as the service appearing.
    QCoro::Task<bool> checkSupported() override;
    QCoro::Task<std::optional<bool>> readEnabled() override;
    // True once KWin reports the new state; false when the tool fails or KWin does not
    // take the change up within a few seconds.
    QCoro::Task<bool> setEnabled(bool enabled) override;

private:
    std::optional<QDBusConnection> m_connection;
    bool m_supported = false;
    std::unique_ptr<QDBusServiceWatcher> m_watcher;
};
