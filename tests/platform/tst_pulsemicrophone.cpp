/*
 * Tests PulseMicrophone's reads and writes of the default PulseAudio source against a fake pactl
 * script that appends each run's arguments and locale to a log. Each case installs the fake
 * through ToolPaths, runs the microphone's coroutine tasks to completion with finish, and then
 * compares two things: the parsed value or MicrophoneError detail, and the exact command lines in
 * the log. cleanup resets ToolPaths after every case, so one case's fake cannot answer for the
 * next. The last case drives MuteMicrophoneSwitch over a fake that keeps the mute state in a file
 * between runs.
 */
#include "platform/Preferences.h"
#include "platform/linux/PulseMicrophone.h"
#include "support/FakeExecutable.h"
#include "support/TaskOutcome.h"
#include "support/TestMain.h"
#include "switches/MuteMicrophoneSwitch.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

// Upper bound for any one task; a task still unfinished by then fails the case instead of hanging
// the run.
constexpr int hangLimitMs = 20000;

// Logs each run as its arguments joined by "|" and the locale it ran under, then runs `body`.
QString pactlScript(const QString &body)
{
    // printf ends without a newline, so one run is one record, e.g.
    // "get-source-mute|@DEFAULT_SOURCE@|LC_ALL=C\n", which is the form every case compares
    // against.
    return QStringLiteral("printf '%s|' \"$@\" >> \"$FAKE_LOG\"; echo \"LC_ALL=$LC_ALL\" >> \"$FAKE_LOG\"\n") + body;
}

// Starts the task and spins the event loop until the outcome reports finished; the returned
// outcome holds either the value or the error.
template <typename T> std::shared_ptr<TaskOutcome<T>> finish(QCoro::Task<T> task)
{
    auto outcome = startTask(std::move(task));
    // QTRY_VERIFY_WITH_TIMEOUT returns from the enclosing function on failure, which a function
    // returning a shared_ptr cannot do, so it runs inside a void lambda; on timeout the unfinished
    // outcome is still returned and the caller's checks fail.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(outcome->finished, hangLimitMs); }();
    return outcome;
}

} // namespace

class TestPulseMicrophone : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A named server makes every check ask pactl, here the fake, whatever this machine runs.
    void init() { qputenv("PULSE_SERVER", "unix:/nonexistent/pulse"); }
    // Also undoes paths set directly with setPath, as in withoutPactlThereIsNoMicrophone.
    void cleanup() { ToolPaths::reset(); }

    void noSoundServerMeansNoMicrophoneWithoutAskingPactl()
    {
        // A fresh empty runtime directory plus no PULSE_SERVER leaves only the system-wide socket
        // path as a place a server could be.
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        qunsetenv("PULSE_SERVER");
        const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        FakeExecutable pactl(pactlScript(QStringLiteral("echo alsa_input.usb-mic")), QStringLiteral("pactl"));
        pactl.installAs(ToolPaths::Tool::Pactl);

        const bool present = PulseMicrophone().isPresent();
        const std::optional<bool> checked = finish(PulseMicrophone().checkPresent())->value;
        // Restored before any check, so a failing QCOMPARE cannot leave the changed environment to
        // later cases.
        if (savedRuntime.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", savedRuntime);
        // Presence is only allowed when the system socket exists; otherwise the answer must be
        // false.
        QVERIFY(!present || QFile::exists(QStringLiteral("/var/run/pulse/native")));
        // The asynchronous check must agree with the blocking one.
        QCOMPARE(checked, std::optional<bool>(present));
        // Without a socket, pactl must not have run at all, so the log stays empty.
        if (!QFile::exists(QStringLiteral("/var/run/pulse/native")))
            QCOMPARE(pactl.log(), QString());
    }

    // A source ending in ".monitor" belongs to an output and does not count; empty output and a
    // failing pactl both mean no microphone.
    void defaultSource_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("present");

        QTest::newRow("microphone") << "echo alsa_input.pci-0000_00_1f.3.analog-stereo" << true;
        QTest::newRow("an output's monitor") << "echo alsa_output.pci-0000_00_1f.3.analog-stereo.monitor" << false;
        QTest::newRow("empty") << "echo" << false;
        QTest::newRow("no server") << "echo 'Connection failure: Connection refused' >&2; exit 1" << false;
    }
    void defaultSource()
    {
        QFETCH(QString, body);
        QFETCH(bool, present);
        FakeExecutable pactl(pactlScript(body), QStringLiteral("pactl"));
        pactl.installAs(ToolPaths::Tool::Pactl);
        PulseMicrophone microphone;

        QCOMPARE(microphone.isPresent(), present);
        QCOMPARE(finish(microphone.exists())->value, std::optional<bool>(present));
        QCOMPARE(finish(microphone.checkPresent())->value, std::optional<bool>(present));
        // Three calls give three identical records, so no answer is cached and each call runs
        // get-default-source under LC_ALL=C.
        QCOMPARE(pactl.log(), QStringLiteral("get-default-source|LC_ALL=C\n").repeated(3));
    }

    void withoutPactlThereIsNoMicrophone()
    {
        ToolPaths::setPath(ToolPaths::Tool::Pactl, QStringLiteral("/nonexistent/pactl"));
        QVERIFY(!PulseMicrophone().isPresent());
    }

    // An empty failure means a value is expected; otherwise it is the MicrophoneError detail: a
    // non-zero exit gives "pactl exit status N", text other than "Mute: yes"/"Mute: no" gives
    // "unexpected pactl output".
    void mute_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<QString>("failure");

        QTest::newRow("yes") << "echo 'Mute: yes'" << true << "";
        QTest::newRow("no") << "echo 'Mute: no'" << false << "";
        QTest::newRow("no such source") << "echo 'Failure: No such entity' >&2; exit 1" << false
                                        << "pactl exit status 1";
        QTest::newRow("unexpected text") << "echo 'Stumm: ja'" << false << "unexpected pactl output";
    }
    void mute()
    {
        QFETCH(QString, body);
        QFETCH(bool, muted);
        QFETCH(QString, failure);
        FakeExecutable pactl(pactlScript(body), QStringLiteral("pactl"));
        pactl.installAs(ToolPaths::Tool::Pactl);

        const auto read = finish(PulseMicrophone().isMuted());
        // The mute read addresses @DEFAULT_SOURCE@ directly in a single run, without first asking
        // for the source's name.
        QCOMPARE(pactl.log(), QStringLiteral("get-source-mute|@DEFAULT_SOURCE@|LC_ALL=C\n"));
        if (failure.isEmpty()) {
            QCOMPARE(read->value, std::optional<bool>(muted));
            return;
        }
        const auto error = read->errorAs<MicrophoneError>();
        QVERIFY2(error, read->errorText().constData());
        QCOMPARE(error->detail(), failure);
    }

    // The expected value is raw volume over 65536: 29491/65536 ≈ 0.45; for uneven channels the
    // highest wins, 32768/65536 = 0.5 over 19661; 98304/65536 = 1.5 passes unclamped. -1 marks a
    // row that must fail.
    void volume_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<double>("volume");

        QTest::newRow("stereo") << "Volume: front-left: 29491 /  45% / -20.81 dB,   front-right: 29491 /  45% / "
                                   "-20.81 dB\n        balance 0.00"
                                << 29491.0 / 65536.0;
        QTest::newRow("uneven channels take the highest")
            << "Volume: front-left: 19661 /  30% / -31.37 dB,   front-right: 32768 /  50% / -18.06 dB\n"
               "        balance 0.40"
            << 0.5;
        QTest::newRow("mono silent") << "Volume: mono: 0 /   0% / -inf dB\n        balance 0.00" << 0.0;
        QTest::newRow("above normal") << "Volume: mono: 98304 / 150% / 10.57 dB" << 1.5;
        QTest::newRow("nothing") << "Volume:" << -1.0;
    }
    void volume()
    {
        QFETCH(QString, output);
        QFETCH(double, volume);
        // The quoted heredoc delimiter stops the shell from expanding the output text, so it
        // reaches the parser as written.
        FakeExecutable pactl(pactlScript(QStringLiteral("cat <<'EOF'\n%1\nEOF").arg(output)), QStringLiteral("pactl"));
        pactl.installAs(ToolPaths::Tool::Pactl);

        const auto read = finish(PulseMicrophone().volume());
        QCOMPARE(pactl.log(), QStringLiteral("get-source-volume|@DEFAULT_SOURCE@|LC_ALL=C\n"));
        if (volume < 0) {
            const auto error = read->errorAs<MicrophoneError>();
            QVERIFY2(error, read->errorText().constData());
            QCOMPARE(error->detail(), QStringLiteral("unexpected pactl output"));
            return;
        }
        QVERIFY2(read->value, read->errorText().constData());
        // volume() yields a float, so the expected double is narrowed before the fuzzy float
        // comparison.
        QCOMPARE(*read->value, float(volume));
    }

    // operation is "mute", "unmute" or a number passed to setVolume. The number is scaled by
    // 65536: 0.45 × 65536 = 29491.2, logged as 29491; 1 gives 65536.
    void writes_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("arguments");

        QTest::newRow("mute") << "mute"
                              << "set-source-mute|@DEFAULT_SOURCE@|1|";
        QTest::newRow("unmute") << "unmute"
                                << "set-source-mute|@DEFAULT_SOURCE@|0|";
        QTest::newRow("volume 0.45") << "0.45"
                                     << "set-source-volume|@DEFAULT_SOURCE@|29491|";
        QTest::newRow("volume 0") << "0"
                                  << "set-source-volume|@DEFAULT_SOURCE@|0|";
        QTest::newRow("volume 1") << "1"
                                  << "set-source-volume|@DEFAULT_SOURCE@|65536|";
    }
    void writes()
    {
        QFETCH(QString, operation);
        QFETCH(QString, arguments);
        // An empty body makes the fake exit 0 after logging, which counts as a successful write.
        FakeExecutable pactl(pactlScript(QString()), QStringLiteral("pactl"));
        pactl.installAs(ToolPaths::Tool::Pactl);
        PulseMicrophone microphone;

        // Exactly one write runs per row, so the log must hold a single record.
        const auto write = operation == QLatin1String("mute")     ? finish(microphone.setMuted(true))
                           : operation == QLatin1String("unmute") ? finish(microphone.setMuted(false))
                                                                  : finish(microphone.setVolume(operation.toFloat()));
        QVERIFY2(write->value, write->errorText().constData());
        QCOMPARE(pactl.log(), arguments + QStringLiteral("LC_ALL=C\n"));
    }

    // The detail carries pactl's exact exit status, here 3.
    void aRefusedWriteNamesTheExitStatus()
    {
        FakeExecutable pactl(pactlScript(QStringLiteral("echo 'Failure: Access denied' >&2; exit 3")),
                             QStringLiteral("pactl"));
        pactl.installAs(ToolPaths::Tool::Pactl);
        const auto write = finish(PulseMicrophone().setMuted(true));
        const auto error = write->errorAs<MicrophoneError>();
        QVERIFY2(error, write->errorText().constData());
        QCOMPARE(error->detail(), QStringLiteral("pactl exit status 3"));
    }

    // The switch over pactl: a server whose default source keeps its mute state between runs.
    void theSwitchMutesTheDefaultSource()
    {
        // The state file sits beside the script, so the mute state persists across separate pactl
        // runs within the case; any other command exits 1.
        FakeExecutable pactl(
            pactlScript(QStringLiteral(
                "state=\"$(dirname \"$0\")/muted\"\n"
                "case \"$1\" in\n"
                "get-default-source) echo alsa_input.usb-mic ;;\n"
                "get-source-mute) if [ -e \"$state\" ]; then echo 'Mute: yes'; else echo 'Mute: no'; fi ;;\n"
                "set-source-mute) if [ \"$3\" = 1 ]; then touch \"$state\"; else rm -f \"$state\"; fi ;;\n"
                "*) exit 1 ;;\n"
                "esac")),
            QStringLiteral("pactl"));
        pactl.installAs(ToolPaths::Tool::Pactl);
        Preferences preferences;
        MuteMicrophoneSwitch muteSwitch(std::make_unique<PulseMicrophone>(), preferences);

        // Available because the fake's default source names an input.
        QVERIFY(muteSwitch.isAvailable());
        QCOMPARE(finish(muteSwitch.readIsOn())->value, std::optional<bool>(false));
        QVERIFY(finish(muteSwitch.setOn(true))->value);
        QCOMPARE(finish(muteSwitch.readIsOn())->value, std::optional<bool>(true));
        QVERIFY(finish(muteSwitch.setOn(false))->value);
        QCOMPARE(finish(muteSwitch.readIsOn())->value, std::optional<bool>(false));
        // Muting through the switch stored no saved volume in preferences.
        QVERIFY(!preferences.contains(MuteMicrophoneSwitch::savedVolumeKey));
        // The switch mutes with set-source-mute on @DEFAULT_SOURCE@.
        QVERIFY(pactl.log().contains(QLatin1String("set-source-mute|@DEFAULT_SOURCE@|1|")));
    }
};

VARNELO_TEST_MAIN(TestPulseMicrophone)
#include "tst_pulsemicrophone.moc"
