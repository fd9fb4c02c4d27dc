/*
 * Tests the mute-microphone switch against a fake default microphone whose controls are described
 * by the fixture's FakeMicrophoneState. Each case calls build for one kind of device and then
 * edits m_state to set levels and inject failures; the tests rely on the fake seeing those later
 * edits and recording its writes back into m_state. The switch is expected to mute through the
 * device's own mute when that can be written, and otherwise by writing volume 0. In that case it
 * saves the earlier level in Preferences under savedVolumeKey, to restore on unmute. Reads and
 * writes run as tasks that the helpers wait on.
 */
#include "FakeDefaultMicrophone.h"
#include "core/SwitchError.h"
#include "platform/Preferences.h"
#include "support/TaskOutcome.h"
#include "support/TestMain.h"
#include "switches/MuteMicrophoneSwitch.h"

namespace {

// Upper bound on waiting for a task, so a task that never finishes fails the wait instead of
// stalling the whole run.
constexpr int hangLimitMs = 20000;

// The kinds of input device the switch meets.
enum class Device {
    // No input device at all.
    none,
    settableMute,        // its own mute control, writable (and a volume)
    fixedMuteWithVolume, // a mute control that cannot be written, and a writable volume
    volumeOnly,          // no mute control, a writable volume
    fixedMuteOnly,       // a mute control that cannot be written, nothing else
    // A device that is present but has neither a mute nor a volume control.
    noControls,
};

// Sets the control flags from the device kind. settableMute, fixedMuteWithVolume and fixedMuteOnly
// have a mute control, and only settableMute may write it. settableMute, fixedMuteWithVolume and
// volumeOnly have a volume. Levels and failure fields keep their defaults.
FakeMicrophoneState stateFor(Device device)
{
    FakeMicrophoneState state;
    state.present = device != Device::none;
    state.hasMute =
        device == Device::settableMute || device == Device::fixedMuteWithVolume || device == Device::fixedMuteOnly;
    state.muteSettable = device == Device::settableMute;
    state.hasVolume =
        device == Device::settableMute || device == Device::fixedMuteWithVolume || device == Device::volumeOnly;
    return state;
}

// Advice expected after any failed audio read or write, shared by every failure row that injects
// an error.
const QString recoveryAfterAudioError =
    QStringLiteral("Try a different microphone in the sound settings, then toggle again.");

} // namespace

// Lets Device be used as a QTest data column.
Q_DECLARE_METATYPE(Device)

class TestMuteMicrophoneSwitch : public QObject
{
    Q_OBJECT

private:
    FakeMicrophoneState m_state;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<MuteMicrophoneSwitch> m_switch;

    void build(Device device)
    {
        // Replaces the whole state, so fields set before build are lost: tests set levels and
        // failures only after calling it.
        m_state = stateFor(device);
        // Assigning the new switch destroys the previous one, so a test can call build more than
        // once.
        m_switch =
            std::make_unique<MuteMicrophoneSwitch>(std::make_unique<FakeDefaultMicrophone>(m_state), *m_preferences);
    }

    bool readIsOn()
    {
        const auto read = startTask(m_switch->readIsOn());
        // QTRY_VERIFY_WITH_TIMEOUT returns from the function it sits in when it fails, so it is
        // wrapped in a void lambda to keep this helper's bool return type. A failed wait still
        // records the test failure.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(read->finished, hangLimitMs); }();
        // A read that failed or gave no value counts as off.
        return read->value.value_or(false);
    }

    std::shared_ptr<TaskOutcome<void>> setOn(bool on)
    {
        auto outcome = startTask(m_switch->setOn(on));
        [&] { QTRY_VERIFY_WITH_TIMEOUT(outcome->finished, hangLimitMs); }();
        return outcome;
    }

    // The level the switch stored before muting through the volume, or nullopt when nothing was
    // stored.
    [[nodiscard]] std::optional<double> savedVolume() const
    {
        return m_preferences->doubleValue(MuteMicrophoneSwitch::savedVolumeKey);
    }

private Q_SLOTS:
    // Fresh preferences for every case, so a level saved in one case never leaks into the next.
    void init() { m_preferences = std::make_unique<Preferences>(); }
    void cleanup()
    {
        m_switch.reset();
        m_preferences.reset();
    }

    void availableOnlyWithAnInputDevice()
    {
        build(Device::none);
        QVERIFY(!m_switch->isAvailable());
        build(Device::volumeOnly);
        QVERIFY(m_switch->isAvailable());
    }

    // The rows show which control the read uses. A settable mute is read from the mute alone, so
    // unmuted at volume 0 reads off. A fixed mute with a volume, or a volume alone, reads the
    // level, and only exactly 0 counts as on, as the 0.001 row shows. A fixed mute with nothing
    // else reads its mute, and no device or no controls read off.
    void readsTheControlItWrites_data()
    {
        QTest::addColumn<Device>("device");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<double>("volume");
        QTest::addColumn<bool>("isOn");

        QTest::newRow("no device") << Device::none << true << 0.0 << false;
        QTest::newRow("settable mute, muted") << Device::settableMute << true << 0.45 << true;
        QTest::newRow("settable mute, unmuted at volume 0") << Device::settableMute << false << 0.0 << false;
        QTest::newRow("fixed mute, volume 0") << Device::fixedMuteWithVolume << false << 0.0 << true;
        QTest::newRow("fixed mute, volume up") << Device::fixedMuteWithVolume << false << 0.45 << false;
        QTest::newRow("volume only, 0") << Device::volumeOnly << false << 0.0 << true;
        QTest::newRow("volume only, just above 0") << Device::volumeOnly << false << 0.001 << false;
        QTest::newRow("fixed mute only, muted") << Device::fixedMuteOnly << true << 0.0 << true;
        QTest::newRow("no controls") << Device::noControls << true << 0.0 << false;
    }
    void readsTheControlItWrites()
    {
        QFETCH(Device, device);
        QFETCH(bool, muted);
        QFETCH(double, volume);
        QFETCH(bool, isOn);
        build(device);
        m_state.muted = muted;
        // The fake keeps its level as a float, so the double column is narrowed.
        m_state.volume = float(volume);
        QCOMPARE(readIsOn(), isOn);
    }

    // An injected read error on either control must read as off, even though the levels alone
    // would read as on.
    void aFailedReadIsOff()
    {
        build(Device::settableMute);
        m_state.muted = true;
        m_state.readMuteFailure = QStringLiteral("OSStatus -50");
        QVERIFY(!readIsOn());

        build(Device::volumeOnly);
        m_state.volume = 0.0F;
        m_state.readVolumeFailure = QStringLiteral("OSStatus -50");
        QVERIFY(!readIsOn());
    }

    void aSettableMuteIsUsedAndNoVolumeIsTouched()
    {
        build(Device::settableMute);
        QVERIFY(setOn(true)->value);
        QVERIFY(readIsOn());
        QVERIFY(setOn(false)->value);
        QVERIFY(!readIsOn());
        // writes records each control write in order as name=value; here only the mute was
        // written, and no level was saved.
        QCOMPARE(m_state.writes, QStringList({"mute=1", "mute=0"}));
        QVERIFY(!m_preferences->contains(MuteMicrophoneSwitch::savedVolumeKey));
    }

    // A mute control that cannot be written: muting goes through the volume, and the
    // switch then reads as muted although the device's own mute says otherwise.
    void aFixedMuteIsMutedThroughTheVolume()
    {
        // Unmuted at the starting level, so the first read is off.
        build(Device::fixedMuteWithVolume);
        QVERIFY(!readIsOn());
        QVERIFY(setOn(true)->value);
        // The saved level is compared against 0.45F widened to double, because a float level
        // stored as a double is not equal to the double 0.45.
        QCOMPARE(savedVolume(), std::optional<double>(0.45F));
        QVERIFY(!m_state.muted);
        QVERIFY(readIsOn());

        QVERIFY(setOn(false)->value);
        // Muting wrote volume 0, and unmuting wrote the saved level back.
        QCOMPARE(m_state.writes, QStringList({"volume=0", "volume=0.45"}));
        QVERIFY(!readIsOn());
    }

    // Muting a microphone that is already silent keeps the level saved before, so
    // unmuting brings the user's level back rather than the default.
    void aSilentVolumeIsNeverSavedOverTheUsersLevel()
    {
        build(Device::volumeOnly);
        QVERIFY(setOn(true)->value);
        // The second mute finds the volume already at 0; the saved level must stay 0.45 rather
        // than become 0.
        QVERIFY(setOn(true)->value);
        QCOMPARE(savedVolume(), std::optional<double>(0.45F));
        QVERIFY(setOn(false)->value);
        QCOMPARE(m_state.volume, 0.45F);
    }

    // Three saved values that cannot be restored: none at all, zero, and a negative level.
    void unmuteWithoutAUsableSavedLevel_data()
    {
        QTest::addColumn<QVariant>("saved");
        QTest::newRow("nothing saved") << QVariant();
        QTest::newRow("0 saved") << QVariant(0.0);
        QTest::newRow("negative saved") << QVariant(-0.2);
    }
    void unmuteWithoutAUsableSavedLevel()
    {
        QFETCH(QVariant, saved);
        // An invalid QVariant leaves the key unset.
        if (saved.isValid())
            m_preferences->setDouble(MuteMicrophoneSwitch::savedVolumeKey, saved.toDouble());
        build(Device::volumeOnly);
        m_state.volume = 0.0F;
        QVERIFY(setOn(false)->value);
        // With no usable saved level, unmuting is expected to write the default restore level,
        // logged as volume=0.7.
        QCOMPARE(m_state.writes, QStringList({"volume=0.7"}));
        // Muting an already silent microphone with nothing saved still ends at the default.
        QVERIFY(setOn(true)->value);
        QVERIFY(setOn(false)->value);
        QCOMPARE(m_state.volume, MuteMicrophoneSwitch::restoreVolume);
    }

    // failingOperation names which fake field gets an error. An empty name injects none, so those
    // rows fail from the device's shape alone. The fixed-mute-only row fails even when unmuting,
    // because its only control cannot be written.
    void failures_data()
    {
        QTest::addColumn<Device>("device");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("failingOperation");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("recovery");

        QTest::newRow("no device") << Device::none << true << ""
                                   << "No audio input device is available."
                                   << "Connect a microphone or pick one in the sound settings.";
        QTest::newRow("no controls") << Device::noControls << true << ""
                                     << "The current input device has no mute or input-volume control."
                                     << "Pick a different microphone in the sound settings.";
        QTest::newRow("fixed mute only") << Device::fixedMuteOnly << false << ""
                                         << "The current input device has no mute or input-volume control."
                                         << "Pick a different microphone in the sound settings.";
        QTest::newRow("mute write") << Device::settableMute << true << "writeMute"
                                    << "CoreAudio couldn't mute the microphone (OSStatus -50)."
                                    << recoveryAfterAudioError;
        QTest::newRow("unmute write") << Device::settableMute << false << "writeMute"
                                      << "CoreAudio couldn't unmute the microphone (OSStatus -50)."
                                      << recoveryAfterAudioError;
        QTest::newRow("volume read") << Device::volumeOnly << true << "readVolume"
                                     << "CoreAudio couldn't read the input volume (OSStatus -50)."
                                     << recoveryAfterAudioError;
        // Muting a fixed-mute device fails in the volume write, and the message is expected to
        // speak of muting, not of the volume.
        QTest::newRow("zero write") << Device::fixedMuteWithVolume << true << "writeVolume"
                                    << "CoreAudio couldn't mute the microphone (OSStatus -50)."
                                    << recoveryAfterAudioError;
        QTest::newRow("restore write") << Device::volumeOnly << false << "writeVolume"
                                       << "CoreAudio couldn't restore the input volume (OSStatus -50)."
                                       << recoveryAfterAudioError;
    }
    void failures()
    {
        QFETCH(Device, device);
        QFETCH(bool, on);
        QFETCH(QString, failingOperation);
        QFETCH(QString, message);
        QFETCH(QString, recovery);
        build(device);
        const QString status = QStringLiteral("OSStatus -50");
        // The same status text is injected into whichever operation the row names, and it is
        // expected to appear in parentheses in the message.
        if (failingOperation == QLatin1String("writeMute"))
            m_state.writeMuteFailure = status;
        else if (failingOperation == QLatin1String("readVolume"))
            m_state.readVolumeFailure = status;
        else if (failingOperation == QLatin1String("writeVolume"))
            m_state.writeVolumeFailure = status;

        const auto outcome = setOn(on);
        const auto error = outcome->errorAs<SwitchError>();
        QVERIFY2(error, outcome->errorText().constData());
        QCOMPARE(error->switchID(), SwitchID::muteMicrophone);
        QCOMPARE(error->message(), message);
        QCOMPARE(error->recovery(), std::optional<QString>(recovery));
    }

    // Even when writing 0 fails, the level saved before that write stays in the preferences.
    void aFailedZeroWriteKeepsTheSavedLevel()
    {
        build(Device::volumeOnly);
        m_state.writeVolumeFailure = QStringLiteral("OSStatus -50");
        QVERIFY(setOn(true)->error);
        QCOMPARE(savedVolume(), std::optional<double>(0.45F));
    }
};

VARNELO_TEST_MAIN(TestMuteMicrophoneSwitch)
#include "tst_mutemicrophoneswitch.moc"
