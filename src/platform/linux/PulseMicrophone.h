#pragma once

#include "platform/Cancellation.h"
#include "platform/DefaultMicrophone.h"

#include <QStringList>

struct ProcessResult;

// The default source of PulseAudio (or PipeWire's PulseAudio server) through pactl.
// Every source has a mute switch and a volume, both settable.
class PulseMicrophone final : public DefaultMicrophone
{
public:
    ~PulseMicrophone() override;

    [[nodiscard]] QString audioSystemName() const override { return QStringLiteral("PulseAudio"); }

    [[nodiscard]] bool isPresent() const override;
    QCoro::Task<bool> exists() override;
    QCoro::Task<bool> checkPresent() override;

    [[nodiscard]] bool hasMute() const override { return true; }
    [[nodiscard]] bool isMuteSettable() const override { return true; }
    [[nodiscard]] bool hasVolume() const override { return true; }
    [[nodiscard]] bool isVolumeSettable() const override { return true; }

    QCoro::Task<bool> isMuted() override;
    QCoro::Task<void> setMuted(bool muted) override;
    QCoro::Task<float> volume() override;
    QCoro::Task<void> setVolume(float volume) override;

    // The highest channel volume in pactl's get-source-volume output, as a scalar of the
    // server's normal volume; none when the text holds no volume.
    [[nodiscard]] static std::optional<float> parseVolume(const QString &output);
    // Whether a sound server could be listening; false only when it certainly is not.
    [[nodiscard]] static bool soundServerReachable();

private:
    // Cancelled as the microphone goes: its pactl runs end with it.
    CancellationSource m_lifetime;
};
