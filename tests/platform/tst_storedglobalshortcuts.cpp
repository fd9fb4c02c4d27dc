#include "platform/GlobalShortcuts.h"
#include "platform/Preferences.h"
#include "support/TestMain.h"

#include <QGuiApplication>
#include <QTemporaryDir>

// Where the desktop offers no key grab (a native Wayland session; here the offscreen
// platform), shortcuts are still the user's: stored in the preferences file, shown, and
// read back after a restart.
class TestStoredGlobalShortcuts : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;

    [[nodiscard]] QString preferencesFile() const { return m_dir->filePath(QStringLiteral("varnelo.json")); }

private Q_SLOTS:
    void init()
    {
        QVERIFY2(QGuiApplication::platformName() != QLatin1String("xcb"), "needs a platform without key grabs");
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void aRecordedShortcutSurvivesARestart()
    {
        {
            Preferences preferences(preferencesFile());
            const std::unique_ptr<GlobalShortcuts> shortcuts = makeDesktopGlobalShortcuts(preferences);
            QVERIFY(shortcuts);
            QCOMPARE(shortcuts->reach(), GlobalShortcuts::Reach::nowhere);
            // As at launch: handlers are bound, and nothing ever calls them.
            bool fired = false;
            shortcuts->onKeyUp(QStringLiteral("switch.darkMode"), [&fired] { fired = true; });
            shortcuts->setShortcut(QStringLiteral("switch.darkMode"), QStringLiteral("Ctrl+Alt+D"));
            shortcuts->setShortcut(QStringLiteral("switch.mirror"), QStringLiteral("Ctrl+Alt+M"));
            shortcuts->setShortcut(QStringLiteral("switch.mirror"), std::nullopt);
            QCOMPARE(shortcuts->shortcut(QStringLiteral("switch.darkMode")),
                     std::optional(QStringLiteral("Ctrl+Alt+D")));
            QVERIFY(!fired);
        }

        Preferences preferences(preferencesFile());
        const std::unique_ptr<GlobalShortcuts> shortcuts = makeDesktopGlobalShortcuts(preferences);
        QCOMPARE(shortcuts->shortcut(QStringLiteral("switch.darkMode")), std::optional(QStringLiteral("Ctrl+Alt+D")));
        QCOMPARE(shortcuts->shortcut(QStringLiteral("switch.mirror")), std::nullopt);
        QCOMPARE(preferences.stringValue(QStringLiteral("switch.mirror")), std::nullopt);
    }

    // A shortcut an X11 run stored is shown here, whether or not a key could take it.
    void aShortcutStoredWhereGrabsExistIsShown_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::newRow("ordinary") << QStringLiteral("Ctrl+Alt+D");
        QTest::newRow("key missing from most keyboards") << QStringLiteral("Ctrl+F35");
        QTest::newRow("two chords") << QStringLiteral("Ctrl+K, Ctrl+D");
    }
    void aShortcutStoredWhereGrabsExistIsShown()
    {
        QFETCH(QString, keys);
        {
            Preferences preferences(preferencesFile());
            preferences.setString(QStringLiteral("switch.pomodoro"), keys);
        }
        Preferences preferences(preferencesFile());
        QCOMPARE(makeDesktopGlobalShortcuts(preferences)->shortcut(QStringLiteral("switch.pomodoro")),
                 std::optional(keys));
    }
};

VARNELO_TEST_MAIN(TestStoredGlobalShortcuts)
#include "tst_storedglobalshortcuts.moc"
