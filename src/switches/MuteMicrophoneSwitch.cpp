/*
 * Mutes the default input through the control that writtenControl() picks: the device's mute when
 * it exists and can be written, otherwise its input volume when that can be written. readIsOn()
 * reads that same control and setOn() writes it. On the volume path, the last nonzero level is
 * kept in the preferences so unmuting can put it back. Device failures become SwitchErrors that
 * name the audio system and the step that failed. After each wait, a QPointer checks that the
 * switch still exists.
 */
#include "switches/MuteMicrophoneSwitch.h"

#include "core/SwitchError.h"
#include "platform/Preferences.h"

#include <QPointer>

MuteMicrophoneSwitch::MuteMicrophoneSwitch(std::unique_ptr<DefaultMicrophone> microphone, Preferences &preferences,
                                           QObject *parent)
    : SwitchToggle(parent)
    , m_microphone(std::move(microphone))
    , m_preferences(preferences)
{}

bool MuteMicrophoneSwitch::isAvailable() const
{
    return m_microphone->isPresent();
}

QCoro::Task<bool> MuteMicrophoneSwitch::checkAvailability()
{
    return m_microphone->checkPresent();
}

MuteMicrophoneSwitch::Control MuteMicrophoneSwitch::writtenControl() const
{
    // Mute is preferred. A mute control that exists but cannot be written falls through to volume
    // when the volume is writable, and otherwise to none.
    if (m_microphone->hasMute() && m_microphone->isMuteSettable())
        return Control::mute;
    if (m_microphone->hasVolume() && m_microphone->isVolumeSettable())
        return Control::volume;
    return Control::none;
}

QCoro::Task<bool> MuteMicrophoneSwitch::readIsOn()
{
    QPointer<MuteMicrophoneSwitch> self(this);
    try {
        const bool exists = co_await m_microphone->exists();
        // If the device is gone, or the switch was destroyed during the wait, the microphone reads
        // as not muted.
        if (!self || !exists)
            co_return false;
        // Read the control that muting writes: a device whose mute cannot be written is
        // muted through its volume, and its untouched mute control would read as unmuted.
        switch (writtenControl()) {
        case Control::mute:
            co_return co_await m_microphone->isMuted();
        case Control::volume:
            // Muting through the volume means exactly zero, so a level of 0.01 reads as unmuted.
            co_return co_await m_microphone->volume() == 0.0F;
        case Control::none:
            break;
        }
        // Nothing can be written: report what the device shows, if anything.
        if (m_microphone->hasMute())
            co_return co_await m_microphone->isMuted();
        if (m_microphone->hasVolume())
            co_return co_await m_microphone->volume() == 0.0F;
    } catch (...) {
        // Every failure reads as not muted.
    }
    co_return false;
}

QCoro::Task<void> MuteMicrophoneSwitch::setOn(bool on)
{
    QPointer<MuteMicrophoneSwitch> self(this);
    const bool exists = co_await m_microphone->exists();
    // If the switch was destroyed during the wait, nothing more is done and no error reaches the
    // caller.
    if (!self)
        co_return;
    if (!exists) {
        throw SwitchError(SwitchID::muteMicrophone, QStringLiteral("No audio input device is available."),
                          QStringLiteral("Connect a microphone or pick one in the sound settings."));
    }
    // Both volume and none go to the fallback, which turns none into its own error.
    if (writtenControl() != Control::mute) {
        co_await setViaVolumeFallback(on);
        co_return;
    }
    try {
        co_await m_microphone->setMuted(on);
    } catch (const MicrophoneError &error) {
        // audioError reads the microphone, which a destroyed switch no longer has, so the original
        // error is rethrown instead.
        if (!self)
            throw;
        throw audioError(error, on ? QStringLiteral("mute the microphone") : QStringLiteral("unmute the microphone"));
    }
}

QCoro::Task<void> MuteMicrophoneSwitch::setViaVolumeFallback(bool on)
{
    QPointer<MuteMicrophoneSwitch> self(this);
    if (writtenControl() != Control::volume) {
        throw SwitchError(SwitchID::muteMicrophone,
                          QStringLiteral("The current input device has no mute or input-volume control."),
                          QStringLiteral("Pick a different microphone in the sound settings."));
    }
    if (on) {
        float current = 0.0F;
        try {
            current = co_await m_microphone->volume();
        } catch (const MicrophoneError &error) {
            if (!self)
                throw;
            throw audioError(error, QStringLiteral("read the input volume"));
        }
        // If the switch was destroyed after the read, the volume is neither saved nor changed.
        if (!self)
            co_return;
        // A silent input (already muted this way, or turned all the way down) has no
        // level worth keeping: saving it would lose the level the user had before.
        if (current > 0.0F)
            m_preferences.setDouble(savedVolumeKey, current);
        try {
            co_await m_microphone->setVolume(0.0F);
        } catch (const MicrophoneError &error) {
            if (!self)
                throw;
            throw audioError(error, QStringLiteral("mute the microphone"));
        }
        co_return;
    }
    // A missing or zero saved level falls back to restoreVolume. For example, with nothing saved
    // the value is 0.0, so setVolume(0.7) is called. The level is stored as a double and narrowed
    // to float here.
    const float saved = float(m_preferences.doubleValue(savedVolumeKey).value_or(0.0));
    try {
        co_await m_microphone->setVolume(saved > 0.0F ? saved : restoreVolume);
    } catch (const MicrophoneError &error) {
        if (!self)
            throw;
        throw audioError(error, QStringLiteral("restore the input volume"));
    }
}

SwitchError MuteMicrophoneSwitch::audioError(const MicrophoneError &error, const QString &operation) const
{
    // Builds text of the form "<audio system> couldn't <operation> (<detail>).", for example with
    // the operation "read the input volume".
    return SwitchError(
        SwitchID::muteMicrophone,
        QStringLiteral("%1 couldn't %2 (%3).").arg(m_microphone->audioSystemName(), operation, error.detail()),
        QStringLiteral("Try a different microphone in the sound settings, then toggle again."));
}
