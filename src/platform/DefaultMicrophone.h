#pragma once

#include <QCoroTask>
#include <QString>

#include <exception>

// The audio system refused a read or a write of the microphone. detail() is its own
// status in words ("OSStatus -50", "pactl exit status 1").
class MicrophoneError : public std::exception
{
public:
    explicit MicrophoneError(QString detail)
        : m_detail(std::move(detail))
        , m_what(m_detail.toUtf8())
    {}

    [[nodiscard]] const QString &detail() const { return m_detail; }
    [[nodiscard]] const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_detail;
    QByteArray m_what;
};

// The system's default input device: whether there is one, and its mute and input-volume
// controls. Every call acts on the device that is the default at that moment. Volumes
// are scalars, 0.0 silent and 1.0 full.
class DefaultMicrophone
{
public:
    virtual ~DefaultMicrophone() = default;

    // The audio system's name as users know it ("CoreAudio", "PulseAudio").
    [[nodiscard]] virtual QString audioSystemName() const = 0;

    // Whether a default input device exists now. Answers synchronously, for the
    // availability check made once at launch.
    [[nodiscard]] virtual bool isPresent() const = 0;
    // The same question for every later read and write; a failed read is no device.
    virtual QCoro::Task<bool> exists() = 0;
    // The launch's availability check without waiting on the audio system.
    virtual QCoro::Task<bool> checkPresent() { co_return isPresent(); }

    // Whether the device has each control, and whether it can be written; a failed
    // query is a no.
    [[nodiscard]] virtual bool hasMute() const = 0;
    [[nodiscard]] virtual bool isMuteSettable() const = 0;
    [[nodiscard]] virtual bool hasVolume() const = 0;
    [[nodiscard]] virtual bool isVolumeSettable() const = 0;

    // Each throws MicrophoneError; the process runner's errors pass unchanged.
    virtual QCoro::Task<bool> isMuted() = 0;
    virtual QCoro::Task<void> setMuted(bool muted) = 0;
    virtual QCoro::Task<float> volume() = 0;
    virtual QCoro::Task<void> setVolume(float volume) = 0;
};
