/*
 * Tests X11GlobalShortcuts against a live X server, typing real key events with xdotool. init
 * gives each test fresh Preferences and shortcuts, with a control shortcut Ctrl+Alt+M whose
 * handler appends "mirror" to m_fired. Tests press their own keys first and the control last, so
 * waiting for the whole m_fired list proves that events were delivered and shows what must not
 * have fired. Shortcuts are stored in Preferences and kept even when they cannot be grabbed, and
 * reach depends on XDG_SESSION_TYPE and WAYLAND_DISPLAY when create runs.
 */
#include "platform/Preferences.h"
#include "platform/linux/X11GlobalShortcuts.h"
#include "support/TestMain.h"

#include <QProcess>

// Lets the Reach enum be used as a QTest data column in reachFollowsTheSession_data.
Q_DECLARE_METATYPE(GlobalShortcuts::Reach)

class TestX11GlobalShortcuts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_preferences = std::make_unique<Preferences>();
        m_shortcuts = X11GlobalShortcuts::create(*m_preferences);
        QVERIFY2(m_shortcuts, "needs an X11 display");
        // m_fired is a member, so it is cleared here; otherwise a previous test's entries would
        // spoil the list comparisons.
        m_fired.clear();
        // A control shortcut proves the key events were delivered when another must not fire.
        m_shortcuts->setShortcut(QStringLiteral("switch.mirror"), QStringLiteral("Ctrl+Alt+M"));
        m_shortcuts->onKeyUp(QStringLiteral("switch.mirror"), [this] { m_fired.append(QStringLiteral("mirror")); });
    }

    // Destroys this test's shortcuts before the next init makes new ones, so only one instance
    // from these tests is alive at a time.
    void cleanup() { m_shortcuts.reset(); }

    void recordedShortcutFiresOnRelease_data()
    {
        QTest::addColumn<QStringList>("xdotool");
        // People let go of the letter or of the modifiers first; either way it fires once.
        QTest::newRow("modifiers released first") << QStringList{QStringLiteral("key"), QStringLiteral("ctrl+alt+d")};
        QTest::newRow("letter released first")
            << QStringList{QStringLiteral("keydown"), QStringLiteral("ctrl+alt+d"), QStringLiteral("keyup"),
                           QStringLiteral("d"),       QStringLiteral("keyup"),      QStringLiteral("ctrl+alt")};
    }
    void recordedShortcutFiresOnRelease()
    {
        QFETCH(QStringList, xdotool);
        m_shortcuts->setShortcut(QStringLiteral("switch.darkMode"), QStringLiteral("Ctrl+Alt+D"));
        m_shortcuts->onKeyUp(QStringLiteral("switch.darkMode"), [this] { m_fired.append(QStringLiteral("darkMode")); });
        QCOMPARE(m_preferences->stringValue(QStringLiteral("switch.darkMode")),
                 std::optional<QString>(QStringLiteral("Ctrl+Alt+D")));

        run(xdotool);
        press(QStringLiteral("ctrl+alt+m"));
        // QTRY_COMPARE waits until the list matches in order: dark mode once for the tested keys,
        // then mirror. A second dark-mode firing would make the list differ.
        QTRY_COMPARE(m_fired, (QStringList{QStringLiteral("darkMode"), QStringLiteral("mirror")}));
    }

    void shortcutRecordedAfterBindingWorksAtOnce()
    {
        // The handler is bound before any keys are set, the reverse order of the other tests, so
        // setShortcut must work with a handler that already exists.
        m_shortcuts->onKeyUp(QStringLiteral("switch.pomodoro"), [this] { m_fired.append(QStringLiteral("pomodoro")); });
        m_shortcuts->setShortcut(QStringLiteral("switch.pomodoro"), QStringLiteral("Ctrl+Alt+P"));
        press(QStringLiteral("ctrl+alt+p"));
        QTRY_COMPARE(m_fired, QStringList{QStringLiteral("pomodoro")});
    }

    void clearedShortcutStopsAtOnce()
    {
        m_shortcuts->setShortcut(QStringLiteral("switch.darkMode"), QStringLiteral("Ctrl+Alt+D"));
        m_shortcuts->onKeyUp(QStringLiteral("switch.darkMode"), [this] { m_fired.append(QStringLiteral("darkMode")); });
        // Clearing with nullopt takes effect at once: shortcut() reads back nullopt, and the
        // following key press must fire nothing.
        m_shortcuts->setShortcut(QStringLiteral("switch.darkMode"), std::nullopt);
        QCOMPARE(m_shortcuts->shortcut(QStringLiteral("switch.darkMode")), std::nullopt);

        press(QStringLiteral("ctrl+alt+d"));
        press(QStringLiteral("ctrl+alt+m"));
        QTRY_COMPARE(m_fired, QStringList{QStringLiteral("mirror")});
    }

    void removedHandlersNeverFireAndBindingAgainDoesNotDouble()
    {
        m_shortcuts->setShortcut(QStringLiteral("switch.darkMode"), QStringLiteral("Ctrl+Alt+D"));
        m_shortcuts->onKeyUp(QStringLiteral("switch.darkMode"), [this] { m_fired.append(QStringLiteral("old")); });
        // This also drops the handler for init's mirror shortcut, which is why mirror is bound
        // again below. The keys stay set, since darkMode fires "new" without a new setShortcut.
        m_shortcuts->removeAllHandlers();
        m_shortcuts->onKeyUp(QStringLiteral("switch.darkMode"), [this] { m_fired.append(QStringLiteral("new")); });
        m_shortcuts->onKeyUp(QStringLiteral("switch.mirror"), [this] { m_fired.append(QStringLiteral("mirror")); });

        press(QStringLiteral("ctrl+alt+d"));
        press(QStringLiteral("ctrl+alt+m"));
        // Exactly one entry each: "old" never fires, and mirror does not fire twice, so init's
        // mirror handler went with the old one.
        QTRY_COMPARE(m_fired, (QStringList{QStringLiteral("new"), QStringLiteral("mirror")}));
    }

    void unusableShortcutsAreNotGrabbed_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::newRow("two chords") << QStringLiteral("Ctrl+K, Ctrl+D");
        QTest::newRow("no key") << QStringLiteral("Ctrl+");
        QTest::newRow("garbage") << QStringLiteral("not a shortcut");
    }
    void unusableShortcutsAreNotGrabbed()
    {
        QFETCH(QString, keys);
        m_shortcuts->setShortcut(QStringLiteral("switch.darkMode"), keys);
        m_shortcuts->onKeyUp(QStringLiteral("switch.darkMode"), [this] { m_fired.append(QStringLiteral("darkMode")); });
        press(QStringLiteral("ctrl+alt+m"));
        // Only mirror appears: the unusable dark-mode keys fired nothing, and mirror's arrival
        // shows that key events were delivered.
        QTRY_COMPARE(m_fired, QStringList{QStringLiteral("mirror")});
        // Not grabbed, but still the user's shortcut: kept and shown.
        QCOMPARE(m_shortcuts->shortcut(QStringLiteral("switch.darkMode")), std::optional(keys));
        QCOMPARE(m_preferences->stringValue(QStringLiteral("switch.darkMode")), std::optional(keys));
    }

    // Through Xwayland the compositor hands keys to the focused client only.
    void reachFollowsTheSession_data()
    {
        QTest::addColumn<QByteArray>("sessionType");
        QTest::addColumn<QByteArray>("waylandDisplay");
        QTest::addColumn<GlobalShortcuts::Reach>("reach");
        QTest::newRow("X11") << QByteArray("x11") << QByteArray() << GlobalShortcuts::Reach::everywhere;
        QTest::newRow("Xwayland") << QByteArray("wayland") << QByteArray("wayland-0")
                                  << GlobalShortcuts::Reach::varneloWindowsOnly;
        QTest::newRow("Xwayland of a nested compositor")
            << QByteArray() << QByteArray("wayland-1") << GlobalShortcuts::Reach::varneloWindowsOnly;
    }
    void reachFollowsTheSession()
    {
        QFETCH(QByteArray, sessionType);
        QFETCH(QByteArray, waylandDisplay);
        // The environment is only set around the create call and put back straight after, before
        // any check that could end the test early.
        const QByteArray savedSession = qgetenv("XDG_SESSION_TYPE");
        const QByteArray savedWayland = qgetenv("WAYLAND_DISPLAY");
        qputenv("XDG_SESSION_TYPE", sessionType);
        qputenv("WAYLAND_DISPLAY", waylandDisplay);
        const std::unique_ptr<X11GlobalShortcuts> shortcuts = X11GlobalShortcuts::create(*m_preferences);
        qputenv("XDG_SESSION_TYPE", savedSession);
        qputenv("WAYLAND_DISPLAY", savedWayland);
        QVERIFY(shortcuts);
        QTEST(shortcuts->reach(), "reach");
    }

private:
    static void press(const QString &keys) { run({QStringLiteral("key"), keys}); }

    // Runs xdotool to completion, so the keys have been sent before the caller goes on.
    static void run(const QStringList &arguments)
    {
        QProcess xdotool;
        xdotool.start(QStringLiteral("/usr/bin/xdotool"), arguments);
        QVERIFY(xdotool.waitForFinished(5000));
        QCOMPARE(xdotool.exitCode(), 0);
    }

    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<X11GlobalShortcuts> m_shortcuts;
    QStringList m_fired;
};

VARNELO_TEST_MAIN(TestX11GlobalShortcuts)
#include "tst_x11globalshortcuts.moc"
