/*
 * Runs the same switches on the dconf backend with a session bus address that points at nothing,
 * so writes look accepted inside the process but are never stored. initTestCase must come first:
 * before any settings object exists, it sets the runtime folder and the bus address to paths under
 * a temporary home, then checks that dconf is the backend picked. The tests check that
 * GSettingsKey reports such a write as failed and reads back the old value. They also check that
 * each switch returns an error and reads as off, and that Do Not Disturb records no state.
 */
#include "core/SwitchError.h"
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

#include <QDir>
#include <QTemporaryDir>

#include <gio/gio.h>

// The desktop's own settings backend, dconf, with no session bus to reach its
// service: every write is accepted in process and dropped once the call fails. A
// switch must report that, not success.
class TestGSettingsUnsaved : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // GNOME, which follows these keys.
        qputenv("XDG_CURRENT_DESKTOP", "GNOME");
        // Runtime folder inside the temporary home, so nothing from the user's real session is
        // found through it.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_home.path()));
        // A socket path that is never created, so every attempt to reach the session bus fails.
        qputenv("DBUS_SESSION_BUS_ADDRESS",
                "unix:path=" + QFile::encodeName(m_home.filePath(QStringLiteral("no-bus-here"))));
        useOwnSettingsFolder(m_home.filePath(QStringLiteral("config")), "dconf");

        GSettings *probe = g_settings_new("org.gnome.desktop.interface");
        GSettingsBackend *backend = nullptr;
        g_object_get(probe, "backend", &backend, nullptr);
        const QByteArray backendType = G_OBJECT_TYPE_NAME(backend);
        g_object_unref(backend);
        g_object_unref(probe);
        QVERIFY2(backendType == "DConfSettingsBackend",
                 "The dconf settings backend is missing (Debian's dconf-gsettings-backend, which "
                 "scripts/install-deps installs)");
    }

    void aDroppedWriteIsRefused()
    {
        GSettingsKey colorScheme("org.gnome.desktop.interface", "color-scheme");
        QVERIFY(colorScheme.exists());
        QCOMPARE(colorScheme.readString(), QStringLiteral("default"));
        // The write is refused because the service never confirms it; the read afterwards shows
        // the old value still stands.
        QVERIFY(!colorScheme.writeString(QStringLiteral("prefer-dark")));
        QCOMPARE(colorScheme.readString(), QStringLiteral("default"));
    }

    void switchesReportTheFailure()
    {
        DesktopSettingSwitch darkMode(SwitchID::darkMode, PlatformSwitchControls::makeDarkMode());
        const auto dark = finishTask(darkMode.setOn(true));
        QVERIFY(dark->error);
        QCOMPARE(*finishTask(darkMode.readIsOn())->value, false);

        NightShiftSwitch nightShift(PlatformSwitchControls::makeNightShift());
        // Night light is checked only where its schema is installed; elsewhere the switch is
        // unavailable.
        if (nightShift.isAvailable()) {
            const auto night = finishTask(nightShift.setOn(true));
            // The failure must be a SwitchError specifically, not just any error.
            QVERIFY(night->errorAs<SwitchError>());
            QCOMPARE(*finishTask(nightShift.readIsOn())->value, false);
        }

        Preferences defaults;
        SystemClock clock;
        DoNotDisturbSwitch doNotDisturb(PlatformSwitchControls::makeDoNotDisturb(clock), defaults);
        const auto quiet = finishTask(doNotDisturb.setOn(true));
        QVERIFY(quiet->error);
        QCOMPARE(*finishTask(doNotDisturb.readIsOn())->value, false);
        // A failed write leaves no recorded state at all, so later reads cannot report a state
        // that was never saved.
        QCOMPARE(defaults.boolValue(DoNotDisturbSwitch::lastKnownStateKey), std::nullopt);
    }
};

VARNELO_TEST_MAIN(TestGSettingsUnsaved)
#include "tst_gsettingsunsaved.moc"
