#pragma once

#include "core/SwitchError.h"
#include "core/SwitchToggle.h"
#include "platform/DefaultMicrophone.h"

#include <memory>

class Preferences;

// Mutes the default input device. The device's own mute control is used when it can
// be written; otherwise the input volume is set to zero, and the level it had is kept
// in the preferences so that unmuting can put it back.
class MuteMicrophoneSwitch final : public SwitchToggle
{
    Q_OBJECT

public:
    static inline const QString savedVolumeKey = QStringLiteral("muteMicrophone.savedVolume");
    // Restored when no usable level was saved.
    static constexpr float restoreVolume = 0.7F;

    MuteMicrophoneSwitch(std::unique_ptr<DefaultMicrophone> microphone, Preferences &preferences,
                         QObject *parent = nullptr);

    [[nodiscard]] SwitchID id() const override { return SwitchID::muteMicrophone; }
    [[nodiscard]] bool isAvailable() const override;
    // Asked of the desktop service, which may answer late.
    [[nodiscard]] bool checksAvailabilityLater() const override { return true; }
    QCoro::Task<bool> checkAvailability() override;

    QCoro::Task<bool> readIsOn() override;
    QCoro::Task<void> setOn(bool on) override;

private:
    enum class Control { mute, volume, none };

    // The control that setOn() writes, and so the one that tells whether the microphone is muted.
    [[nodiscard]] Control writtenControl() const;
    QCoro::Task<void> setViaVolumeFallback(bool on);
    [[nodiscard]] SwitchError audioError(const MicrophoneError &error, const QString &operation) const;

    std::unique_ptr<DefaultMicrophone> m_microphone;
    Preferences &m_preferences;
};
