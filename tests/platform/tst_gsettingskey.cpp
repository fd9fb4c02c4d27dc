#include "platform/linux/GSettingsKey.h"
#include "support/PrivateSettingsFolder.h"
#include "support/TestMain.h"

#include <QDir>
#include <QTemporaryDir>

#include <gio/gio.h>

// Asking whether a key exists reads the installed schemas only; the settings backend is
// reached on the first read or write. Runs on the keyfile backend in a private
// configuration folder, so the user's settings are never read or written, and in a
// process of its own: nothing else here may make a settings object first.
class TestGSettingsKey : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_config;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        useOwnSettingsFolder(m_config.path(), "keyfile");
    }

    void theBackendIsReachedOnTheFirstReadOnly()
    {
        const GSettingsKey colorScheme("org.gnome.desktop.interface", "color-scheme");
        const GSettingsKey nightLight("org.gnome.settings-daemon.plugins.color", "night-light-enabled");
        const GSettingsKey absentKey("org.gnome.desktop.interface", "no-such-key");
        const GSettingsKey absentSchema("org.example.not-installed", "enabled");
        QVERIFY(colorScheme.exists());
        QVERIFY(nightLight.exists());
        QVERIFY(!absentKey.exists());
        QVERIFY(!absentSchema.exists());
        QCOMPARE(absentKey.readString(), std::nullopt);
        QCOMPARE(absentSchema.readBool(), std::nullopt);
        // No settings object has been made in this process yet, so none was asked of the backend.
        QCOMPARE(g_type_from_name("GSettings"), GType(0));

        QCOMPARE(colorScheme.readString(), QStringLiteral("default"));
        QVERIFY(g_type_from_name("GSettings") != 0);
        QCOMPARE(nightLight.readBool(), false);
    }
};

VARNELO_TEST_MAIN(TestGSettingsKey)
#include "tst_gsettingskey.moc"
