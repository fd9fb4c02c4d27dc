/*
 * Stands in for the default microphone, backed by a FakeMicrophoneState that the test owns and
 * passes by reference. The test sets flags and failures on the state before the code runs, then
 * reads `writes`, `muted` and `volume` afterwards. A set failure makes the matching read or write
 * throw MicrophoneError with that text. A failed write logs nothing and changes nothing.
 */
#pragma once

#include "platform/DefaultMicrophone.h"

#include <QStringList>

#include <optional>

// A default input device held in memory. Writes are logged as "mute=1" or
// "volume=0.45"; a failure set for an operation makes it throw with that detail.
struct FakeMicrophoneState {
    bool present = true;
    bool hasMute = true;
    bool muteSettable = true;
    bool hasVolume = true;
    bool volumeSettable = true;
    bool muted = false;
    // Matches the "volume=0.45" format that the write log uses.
    float volume = 0.45F;
    std::optional<QString> readMuteFailure;
    std::optional<QString> writeMuteFailure;
    std::optional<QString> readVolumeFailure;
    std::optional<QString> writeVolumeFailure;
    QStringList writes;
};

class FakeDefaultMicrophone final : public DefaultMicrophone
{
public:
    // Holds only a reference, so the state must outlive this object.
    explicit FakeDefaultMicrophone(FakeMicrophoneState &state)
        : m_state(state)
    {}

    [[nodiscard]] QString audioSystemName() const override { return QStringLiteral("CoreAudio"); }
    [[nodiscard]] bool isPresent() const override { return m_state.present; }
    QCoro::Task<bool> exists() override { co_return m_state.present; }
    [[nodiscard]] bool hasMute() const override { return m_state.hasMute; }
    // Settable only when the control exists too: muteSettable left true with hasMute false still
    // reads false. isVolumeSettable() below follows the same rule.
    [[nodiscard]] bool isMuteSettable() const override { return m_state.hasMute && m_state.muteSettable; }
    [[nodiscard]] bool hasVolume() const override { return m_state.hasVolume; }
    [[nodiscard]] bool isVolumeSettable() const override { return m_state.hasVolume && m_state.volumeSettable; }

    QCoro::Task<bool> isMuted() override
    {
        // Thrown inside the coroutine, so the error reaches whoever awaits the task.
        if (m_state.readMuteFailure)
            throw MicrophoneError(*m_state.readMuteFailure);
        co_return m_state.muted;
    }
    QCoro::Task<void> setMuted(bool muted) override
    {
        if (m_state.writeMuteFailure)
            throw MicrophoneError(*m_state.writeMuteFailure);
        // Logged as "mute=1" or "mute=0", and only after the failure check, so a failed write
        // leaves no entry.
        m_state.writes.append(QStringLiteral("mute=%1").arg(muted ? 1 : 0));
        m_state.muted = muted;
        co_return;
    }
    QCoro::Task<float> volume() override
    {
        if (m_state.readVolumeFailure)
            throw MicrophoneError(*m_state.readVolumeFailure);
        co_return m_state.volume;
    }
    QCoro::Task<void> setVolume(float volume) override
    {
        if (m_state.writeVolumeFailure)
            throw MicrophoneError(*m_state.writeVolumeFailure);
        // A float widened to double can carry extra digits, so a test's chosen volume may not log
        // exactly as written. The starting 0.45F is not logged until it is written.
        m_state.writes.append(QStringLiteral("volume=%1").arg(double(volume)));
        m_state.volume = volume;
        co_return;
    }

private:
    FakeMicrophoneState &m_state;
};
