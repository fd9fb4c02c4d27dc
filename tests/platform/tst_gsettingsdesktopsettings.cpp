/*
 * Drives the dark mode, night light, Do Not Disturb and True Tone switches against the real
 * desktop schemas. What each switch wrote is checked by running the gsettings command in a child
 * process, which sees only values that reached the backend. initTestCase must run first: it points
 * GSettings at a private folder on the keyfile backend and aborts the whole run if a different
 * backend was picked. That keyfile persists between test functions, so each test starts from what
 * the one before it left, and the switch tests here each end reading as off. GSettingsKey is also
 * tested directly for missing schemas and keys and for values it must refuse.
 */
#include "platform/PlatformSwitchControls.h"
#include "platform/Preferences.h"
#include "platform/SystemClock.h"
#include "platform/linux/GSettingsKey.h"
#include "support/PrivateSettingsFolder.h"
#include "support/TaskOutcome.h"
#include "support/TestMain.h"
#include "switches/DesktopSettingSwitch.h"
#include "switches/DoNotDisturbSwitch.h"
#include "switches/NightShiftSwitch.h"
#include "switches/TrueToneSwitch.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gio/gio.h>

namespace {

// Upper bound in milliseconds, used both for the gsettings child process and for waits on values
// that process changes.
constexpr int hangLimitMs = 20000;

// The real gsettings tool in a child process: it sees only what reached the
// settings backend, not what this process holds in memory.
QString gsettings(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("/usr/bin/gsettings"), arguments);
    // A timeout or non-zero exit only logs a warning; the trimmed output, possibly empty, is still
    // returned, so the caller's comparison is what reports the failure.
    if (!process.waitForFinished(hangLimitMs) || process.exitCode() != 0)
        qWarning("gsettings %s failed: %s", qPrintable(arguments.join(u' ')),
                 process.readAllStandardError().constData());
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// gsettings get prints values in GVariant text form: strings come back quoted, as in
// 'prefer-dark', and booleans come back bare, as in true.
QString get(const char *schema, const char *key)
{
    return gsettings({QStringLiteral("get"), QString::fromLatin1(schema), QString::fromLatin1(key)});
}

} // namespace

// Runs against GSettings itself with the real desktop schemas, on the keyfile
// backend in a private configuration folder, so the user's settings are never read
// or written.
class TestGSettingsDesktopSettings : public QObject
{
    Q_OBJECT

private:
    // Private configuration folder, deleted when the test object goes away.
    QTemporaryDir m_config;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        // GNOME, which follows these keys.
        qputenv("XDG_CURRENT_DESKTOP", "GNOME");
        // Set before any settings object is made in this process, so every object below uses the
        // private folder.
        useOwnSettingsFolder(m_config.path(), "keyfile");

        // A throwaway settings object made only to ask which backend was picked. The check that
        // follows keeps the run from ever writing to any other backend.
        GSettings *probe = g_settings_new("org.gnome.desktop.interface");
        GSettingsBackend *backend = nullptr;
        g_object_get(probe, "backend", &backend, nullptr);
        const QByteArray backendType = G_OBJECT_TYPE_NAME(backend);
        // g_object_get returns its own reference to the backend, which is released here together
        // with the probe.
        g_object_unref(backend);
        g_object_unref(probe);
        if (backendType != "GKeyfileSettingsBackend")
            qFatal("Expected the keyfile settings backend, got %s; refusing to touch it", backendType.constData());
    }

    void darkModeFlipsTheColorScheme()
    {
        // The key starts at its schema default, which reads as off.
        DesktopSettingSwitch toggle(SwitchID::darkMode, PlatformSwitchControls::makeDarkMode());
        QVERIFY(toggle.isAvailable());
        QCOMPARE(*finishTask(toggle.readIsOn())->value, false);

        // The outcome of setOn must be a success; its error text becomes the failure message.
        const auto on = finishTask(toggle.setOn(true));
        QVERIFY2(on->value, on->errorText().constData());
        QCOMPARE(*finishTask(toggle.readIsOn())->value, true);
        // Checked through the child process, which proves the write reached the backend and did
        // not just change this process's copy.
        QCOMPARE(get("org.gnome.desktop.interface", "color-scheme"), QStringLiteral("'prefer-dark'"));

        const auto off = finishTask(toggle.setOn(false));
        QVERIFY2(off->value, off->errorText().constData());
        QCOMPARE(*finishTask(toggle.readIsOn())->value, false);
        QCOMPARE(get("org.gnome.desktop.interface", "color-scheme"), QStringLiteral("'default'"));
        // The keyfile appears under the private folder, which shows the write landed there and not
        // in the user's own settings.
        QVERIFY(QFile::exists(m_config.filePath(QStringLiteral("glib-2.0/settings/keyfile"))));
    }

    // Every read is live: a change made by another program shows, and a light
    // scheme other than the default reads as off.
    void darkModeReadsChangesMadeElsewhere()
    {
        DesktopSettingSwitch toggle(SwitchID::darkMode, PlatformSwitchControls::makeDarkMode());
        gsettings({QStringLiteral("set"), QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme"),
                   QStringLiteral("prefer-dark")});
        // Retried until the time limit, because the value written by the other process may not
        // show up on the first read.
        QTRY_COMPARE_WITH_TIMEOUT(*finishTask(toggle.readIsOn())->value, true, hangLimitMs);
        gsettings({QStringLiteral("set"), QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme"),
                   QStringLiteral("prefer-light")});
        QTRY_COMPARE_WITH_TIMEOUT(*finishTask(toggle.readIsOn())->value, false, hangLimitMs);
    }

    void nightShiftFlipsNightLight()
    {
        NightShiftSwitch toggle(PlatformSwitchControls::makeNightShift());
        QVERIFY2(toggle.isAvailable(), "the settings daemon's colour schema is not installed");
        const auto on = finishTask(toggle.setOn(true));
        QVERIFY2(on->value, on->errorText().constData());
        QCOMPARE(*finishTask(toggle.readIsOn())->value, true);
        // Booleans print bare, without quotes.
        QCOMPARE(get("org.gnome.settings-daemon.plugins.color", "night-light-enabled"), QStringLiteral("true"));
        const auto off = finishTask(toggle.setOn(false));
        QVERIFY2(off->value, off->errorText().constData());
        QCOMPARE(*finishTask(toggle.readIsOn())->value, false);
        QCOMPARE(get("org.gnome.settings-daemon.plugins.color", "night-light-enabled"), QStringLiteral("false"));
    }

    // Do Not Disturb turns the banners off, and keeps showing what it last set even
    // when the banners are changed elsewhere.
    void doNotDisturbTurnsBannersOff()
    {
        // Holds the state the switch last set, under lastKnownStateKey.
        Preferences defaults;
        SystemClock clock;
        DoNotDisturbSwitch toggle(PlatformSwitchControls::makeDoNotDisturb(clock), defaults);
        QVERIFY(toggle.isAvailable());
        QCOMPARE(toggle.subtitle(), std::nullopt);

        const auto on = finishTask(toggle.setOn(true));
        QVERIFY2(on->value, on->errorText().constData());
        // Turning Do Not Disturb on writes false to show-banners: the key is the inverse of the
        // switch.
        QCOMPARE(get("org.gnome.desktop.notifications", "show-banners"), QStringLiteral("false"));
        // The switch records what it set, and later reads report that record rather than the key.
        QCOMPARE(defaults.boolValue(DoNotDisturbSwitch::lastKnownStateKey), true);

        gsettings({QStringLiteral("set"), QStringLiteral("org.gnome.desktop.notifications"),
                   QStringLiteral("show-banners"), QStringLiteral("true")});
        // Banners were turned back on by another program, yet the switch still reads as on because
        // of the recorded state.
        QCOMPARE(*finishTask(toggle.readIsOn())->value, true);

        const auto off = finishTask(toggle.setOn(false));
        QVERIFY2(off->value, off->errorText().constData());
        // Turning the switch off writes banners back on and records off.
        QCOMPARE(get("org.gnome.desktop.notifications", "show-banners"), QStringLiteral("true"));
        QCOMPARE(*finishTask(toggle.readIsOn())->value, false);
    }

    void trueToneIsMissing()
    {
        TrueToneSwitch toggle(PlatformSwitchControls::makeTrueTone());
        // True Tone has no control here: the switch is unavailable, reads as off, and returns an
        // error when asked to turn on.
        QVERIFY(!toggle.isAvailable());
        QCOMPARE(*finishTask(toggle.readIsOn())->value, false);
        QVERIFY(finishTask(toggle.setOn(true))->error);
    }

    // A schema or key that isn't installed makes the key missing rather than
    // aborting the process, and a value of the wrong type or outside the key's
    // range is refused without being written.
    void missingKeysAndRefusedValues()
    {
        GSettingsKey absentSchema("org.example.not-installed", "enabled");
        QVERIFY(!absentSchema.exists());
        QCOMPARE(absentSchema.readBool(), std::nullopt);
        // A missing schema gives no value and refuses writes. This is unlike creating a settings
        // object for an uninstalled schema directly, which GLib aborts on.
        QVERIFY(!absentSchema.writeBool(true));

        GSettingsKey absentKey("org.gnome.desktop.interface", "no-such-key");
        QVERIFY(!absentKey.exists());
        QCOMPARE(absentKey.readString(), std::nullopt);
        QVERIFY(!absentKey.writeString(QStringLiteral("x")));

        GSettingsKey colorScheme("org.gnome.desktop.interface", "color-scheme");
        QVERIFY(colorScheme.exists());
        // Sets a known value first, because earlier tests share the same keyfile.
        QVERIFY(colorScheme.writeString(QStringLiteral("default")));
        // color-scheme holds a string, so reading or writing it as a boolean is refused.
        QCOMPARE(colorScheme.readBool(), std::nullopt);
        QVERIFY(!colorScheme.writeBool(true));
        // purple is not one of the key's allowed choices, so it is refused and the stored value
        // stays default.
        QVERIFY(!colorScheme.writeString(QStringLiteral("purple")));
        QCOMPARE(colorScheme.readString(), QStringLiteral("default"));
    }
};

VARNELO_TEST_MAIN(TestGSettingsDesktopSettings)
#include "tst_gsettingsdesktopsettings.moc"
