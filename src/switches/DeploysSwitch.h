#pragma once

#include "core/DeployWatching.h"
#include "core/SwitchToggle.h"

#include <QPointer>

// Turns deploy watching on or off as a whole, and shows its summary line.
class DeploysSwitch final : public SwitchToggle
{
    Q_OBJECT

public:
    // `watching` is the process-wide deploy-watching state; it outlives the switch.
    explicit DeploysSwitch(DeployWatching &watching, QObject *parent = nullptr);

    [[nodiscard]] SwitchID id() const override { return SwitchID::deploys; }
    [[nodiscard]] bool isAvailable() const override { return true; }
    [[nodiscard]] std::optional<QString> subtitle() const override;

    QCoro::Task<bool> readIsOn() override;
    // Never fails.
    QCoro::Task<void> setOn(bool on) override;

private:
    QPointer<DeployWatching> m_watching;
};
