#pragma once

#include "core/SwitchToggle.h"

class MirrorPreviewState;

// The action tile that shows or hides the camera mirror card. Offered only when the
// machine had a camera when the switches were built.
class MirrorSwitch : public SwitchToggle
{
    Q_OBJECT

public:
    // `state` must outlive the switch.
    explicit MirrorSwitch(MirrorPreviewState &state, QObject *parent = nullptr);

    [[nodiscard]] SwitchID id() const override { return SwitchID::mirror; }
    [[nodiscard]] SwitchKind kind() const override { return SwitchKind::action; }
    [[nodiscard]] bool isAvailable() const override;
    [[nodiscard]] std::optional<QString> subtitle() const override { return QStringLiteral("Camera preview"); }

    QCoro::Task<bool> readIsOn() override;
    // On: a tap; hides a shown card, else checks camera access and shows it.
    // Off: hides the card; never throws.
    QCoro::Task<void> setOn(bool on) override;

private:
    MirrorPreviewState &m_state;
};
