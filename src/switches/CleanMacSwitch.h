#pragma once

#include "core/SwitchToggle.h"

#include <QPointer>

#include <memory>

class CleanMacShieldController;
class Preferences;
class QQmlEngine;
class QQuickWindow;

// The Clean Mac tile: blacks out every screen until Escape or Exit. The first use
// asks for confirmation; once the user chose Start it is remembered for good.
class CleanMacSwitch : public SwitchToggle
{
    Q_OBJECT

public:
    static inline const QString confirmedKey = QStringLiteral("cleanMac.confirmed.v1");

    CleanMacSwitch(CleanMacShieldController &controller, Preferences &preferences, QObject *parent = nullptr);
    // Over a shield of its own, lowered when the switch goes.
    explicit CleanMacSwitch(Preferences &preferences, QObject *parent = nullptr);
    ~CleanMacSwitch() override;

    [[nodiscard]] SwitchID id() const override { return SwitchID::cleanMac; }
    [[nodiscard]] SwitchKind kind() const override { return SwitchKind::action; }
    [[nodiscard]] bool isAvailable() const override { return true; }
    [[nodiscard]] std::optional<QString> subtitle() const override { return QStringLiteral("Black screen"); }

    // On while the shield is up.
    QCoro::Task<bool> readIsOn() override;
    // On asks first if never confirmed and throws SwitchNoopError when declined; off lowers the shield.
    QCoro::Task<void> setOn(bool on) override;

private:
    QCoro::Task<bool> confirmFirstUseIfNeeded();

    // Set when the switch built the shield itself; declared first so it outlives the reference.
    std::unique_ptr<CleanMacShieldController> m_ownController;
    CleanMacShieldController &m_controller;
    Preferences &m_preferences;
    std::unique_ptr<QQmlEngine> m_engine;
    QPointer<QQuickWindow> m_confirmation;
};
