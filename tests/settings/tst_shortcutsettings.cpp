/*
 * Qt Test suite for the Shortcuts settings page, loaded on its own in a small QML window
 * (kHarness) over a SettingsFixture. Each test builds its own fixture, and some pass a factory
 * that picks the global-shortcut backend: the in-memory one with a chosen reach,
 * StoredGlobalShortcuts over the preferences, or makeDesktopGlobalShortcuts for real key grabs.
 * record clicks a recorder, waits for it to enter recording mode and then sends a key chord. Tests
 * then check the stored shortcut, the recorder's keys text, and the requests a fake switch
 * receives when the shortcut fires. cleanup drops the fixture and fails the test on any QML
 * warning collected.
 */
#include "core/ShortcutBinder.h"
#include "platform/StoredGlobalShortcuts.h"
#include "settings/SettingsFixture.h"
#include "support/KeyboardReach.h"
#include "support/TestMain.h"

#include <QGuiApplication>
#include <QProcess>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Varnelo_SettingsPlugin)

namespace {

// A visible 565×512 window filled by the Shortcuts page alone, so recorders and clear buttons can
// be found without the full settings window.
const QByteArray kHarness = R"(
import QtQuick
import Varnelo.Settings

Window {
    width: 565
    height: 512
    visible: true

    ShortcutsSettingsTab {
        anchors.fill: parent
    }
}
)";

// Sends keys through the X server with xdotool, so they reach the desktop's key grab instead of
// being handed straight to the window as QTest::keyClick does.
void press(const QString &keys)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("/usr/bin/xdotool"), {QStringLiteral("key"), keys});
    // Both checks sit in a void helper, so a failure returns from press only; the caller keeps
    // running, but the test is already marked failed.
    QVERIFY(xdotool.waitForFinished(5000));
    QCOMPARE(xdotool.exitCode(), 0);
}

} // namespace

// Lets Reach serve as a QTest data column.
Q_DECLARE_METATYPE(GlobalShortcuts::Reach)

// The Shortcuts page: a recorder per available switch, and a recorded shortcut that
// works at once through the desktop's key grab, without a restart.
class TestShortcutSettings : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SettingsFixture> m_fixture;

    // Waits until the recorder reports recording before sending the chord, so the chord is taken
    // as a shortcut rather than as an ordinary key press.
    void record(const QString &switchId, Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        m_fixture->click(m_fixture->find(QStringLiteral("recorder_") + switchId));
        QTRY_VERIFY(m_fixture->find(QStringLiteral("recorder_") + switchId)->property("recording").toBool());
        QTest::keyClick(m_fixture->window.get(), key, modifiers);
    }

private Q_SLOTS:
    void initTestCase() { QmlWarnings::install(); }

    // There is no init; each test builds the fixture it needs.
    void cleanup()
    {
        m_fixture.reset();
        const QStringList warnings = QmlWarnings::take();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    void everyAvailableSwitchHasARow()
    {
        // Rows follow availability, not the enabled state: emptyTrash is off but still gets a row,
        // while trueTone, passed in the set, gets none.
        m_fixture = std::make_unique<SettingsFixture>(std::set<SwitchID>{SwitchID::trueTone});
        m_fixture->store->setEnabled(false, SwitchID::emptyTrash);
        QVERIFY(m_fixture->load(kHarness));
        QVERIFY(m_fixture->find(QStringLiteral("shortcutRow_emptyTrash")));
        QVERIFY(m_fixture->find(QStringLiteral("shortcutRow_coolifyDeploys")));
        QVERIFY(!m_fixture->find(QStringLiteral("shortcutRow_trueTone")));
    }

    void recordingStoresTheKeysAndRebinds()
    {
        m_fixture = std::make_unique<SettingsFixture>();
        // Relies on the default fixture backend being InMemoryGlobalShortcuts, which offers
        // shortcut, fire and handlerCount.
        auto *shortcuts = static_cast<InMemoryGlobalShortcuts *>(m_fixture->shortcuts.get());
        // Binds every switch before the page loads, as at launch, so a recording re-binds a name
        // that already has a handler.
        ShortcutBinder::bindAll(*m_fixture->store, *shortcuts);
        QVERIFY(m_fixture->load(kHarness));

        // A key without Ctrl, Alt or Meta is no global shortcut; Escape stops recording.
        record(QStringLiteral("darkMode"), Qt::Key_D, Qt::ShiftModifier);
        // Shift+D stores nothing.
        QCOMPARE(shortcuts->shortcut(QStringLiteral("switch.darkMode")), std::nullopt);
        QTest::keyClick(m_fixture->window.get(), Qt::Key_Escape);
        QTRY_VERIFY(!m_fixture->find(QStringLiteral("recorder_darkMode"))->property("recording").toBool());

        record(QStringLiteral("darkMode"), Qt::Key_D, Qt::ControlModifier | Qt::AltModifier);
        // A shortcut is stored as text under the name switch.<id>, and the recorder shows the same
        // text.
        QCOMPARE(shortcuts->shortcut(QStringLiteral("switch.darkMode")), std::optional(QStringLiteral("Ctrl+Alt+D")));
        QCOMPARE(m_fixture->find(QStringLiteral("recorder_darkMode"))->property("keys").toString(),
                 QStringLiteral("Ctrl+Alt+D"));
        // Firing the shortcut by name makes the dark mode fake receive one request, for true.
        shortcuts->fire(QStringLiteral("switch.darkMode"));
        QTRY_COMPARE(m_fixture->fakes.at(SwitchID::darkMode)->requests, QList<bool>{true});
        // One handler per name after the re-bind, never two.
        QCOMPARE(shortcuts->handlerCount(QStringLiteral("switch.darkMode")), 1);

        m_fixture->click(SettingsFixture::findAll(m_fixture->find(QStringLiteral("recorder_darkMode")),
                                                  QStringLiteral("clearShortcut"))
                             .first());
        // The clear button removes the stored shortcut.
        QCOMPARE(shortcuts->shortcut(QStringLiteral("switch.darkMode")), std::nullopt);
    }

    // Tab reaches a recorder; Space, Return or Enter starts recording, the next shortcut
    // is stored, and the focus stays for Tab to reach the clear button, which the same
    // keys press. A click's focus shows no ring.
    void theKeyboardRecordsAndClears_data()
    {
        // Each row runs the whole sequence with one activation key.
        QTest::addColumn<Qt::Key>("key");
        QTest::newRow("Space") << Qt::Key_Space;
        QTest::newRow("Return") << Qt::Key_Return;
        QTest::newRow("Enter") << Qt::Key_Enter;
    }
    void theKeyboardRecordsAndClears()
    {
        QFETCH(Qt::Key, key);
        m_fixture = std::make_unique<SettingsFixture>();
        QVERIFY(m_fixture->load(kHarness));
        QQuickWindow *window = m_fixture->window.get();
        QQuickItem *recorder = m_fixture->find(QStringLiteral("recorder_darkMode"));
        QQuickItem *clear = SettingsFixture::findAll(recorder, QStringLiteral("clearShortcut")).first();
        QVERIFY(tabTo(window, recorder));
        QVERIFY(focusRingShown(recorder));

        QTest::keyClick(window, key);
        QVERIFY(recorder->property("recording").toBool());
        QTest::keyClick(window, Qt::Key_D, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(recorder->property("keys").toString(), QStringLiteral("Ctrl+Alt+D"));
        QVERIFY(!recorder->property("recording").toBool());
        // After recording, focus stays on the recorder, and its ring stays too.
        QVERIFY(recorder->hasActiveFocus());
        QVERIFY(focusRingShown(recorder));

        QTest::keyClick(window, Qt::Key_Tab);
        QVERIFY(clear->hasActiveFocus());
        QVERIFY(focusRingShown(clear));
        QTest::keyClick(window, key);
        // Clearing by keyboard empties the keys text and returns focus to the recorder without
        // starting a new recording.
        QCOMPARE(recorder->property("keys").toString(), QString());
        QVERIFY(recorder->hasActiveFocus());
        QVERIFY(!recorder->property("recording").toBool());

        // A mouse click focuses the recorder too, but once Escape ends the recording no ring
        // shows.
        m_fixture->click(recorder);
        QTRY_VERIFY(recorder->property("recording").toBool());
        QTest::keyClick(window, Qt::Key_Escape);
        QVERIFY(recorder->hasActiveFocus());
        QVERIFY(!focusRingShown(recorder));
    }

    // Wayland lets no shortcut fire while another app has the focus; the page says so, and
    // promises "from anywhere" only where shortcuts do fire from anywhere.
    void thePageSaysHowFarShortcutsReach_data()
    {
        QTest::addColumn<GlobalShortcuts::Reach>("reach");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("note");
        const QString forAnySwitch = QStringLiteral("Record a shortcut for any switch.");
        // Only the everywhere reach promises "from anywhere" and shows no note; the other reaches
        // share the plain subtitle and add a note.
        QTest::newRow("X11") << GlobalShortcuts::Reach::everywhere
                             << QStringLiteral("Record a shortcut to flip any switch from anywhere.") << QString();
        QTest::newRow("Xwayland") << GlobalShortcuts::Reach::varneloWindowsOnly << forAnySwitch
                                  << QStringLiteral("On Wayland, shortcuts work only while a Varnelo window is "
                                                    "active, never while another app has focus.");
        QTest::newRow("native Wayland") << GlobalShortcuts::Reach::nowhere << forAnySwitch
                                        << QStringLiteral("On native Wayland, shortcuts are saved but never fire, "
                                                          "not even while Varnelo has focus.");
    }
    void thePageSaysHowFarShortcutsReach()
    {
        QFETCH(GlobalShortcuts::Reach, reach);
        QFETCH(QString, subtitle);
        QFETCH(QString, note);
        // The factory hands the fixture an in-memory backend set to this row's reach; the
        // preferences it receives go unused here.
        m_fixture = std::make_unique<SettingsFixture>(std::set<SwitchID>{}, [reach](Preferences &) {
            auto shortcuts = std::make_unique<InMemoryGlobalShortcuts>();
            shortcuts->setReach(reach);
            return shortcuts;
        });
        QVERIFY(m_fixture->load(kHarness));
        QQuickItem *shown = m_fixture->find(QStringLiteral("shortcutReachNote"));
        QVERIFY(shown);
        // The note is hidden exactly when the expected note text is empty.
        QCOMPARE(shown->isVisible(), !note.isEmpty());
        QCOMPARE(shown->property("text").toString(), note);
        QCOMPARE(m_fixture->find(QStringLiteral("paneSubtitle"))->property("text").toString(), subtitle);
    }

    // Without any key grab a recorded shortcut is still stored and shown, and a new page
    // over the same preferences, as after a restart, shows it again.
    void withoutAGrabARecordedShortcutIsKept()
    {
        // StoredGlobalShortcuts keeps shortcuts in the fixture's preferences, with no key grab.
        m_fixture = std::make_unique<SettingsFixture>(std::set<SwitchID>{}, [](Preferences &preferences) {
            return std::make_unique<StoredGlobalShortcuts>(preferences);
        });
        ShortcutBinder::bindAll(*m_fixture->store, *m_fixture->shortcuts);
        QVERIFY(m_fixture->load(kHarness));
        record(QStringLiteral("darkMode"), Qt::Key_D, Qt::ControlModifier | Qt::AltModifier);
        // The shortcut lands in the preferences under the same switch.<id> name.
        QCOMPARE(m_fixture->preferences.stringValue(QStringLiteral("switch.darkMode")),
                 std::optional(QStringLiteral("Ctrl+Alt+D")));

        // A restart followed by a reload builds a new page over the same preferences; the recorder
        // reads the stored shortcut back.
        m_fixture->restart();
        QVERIFY(m_fixture->load(kHarness));
        QCOMPARE(m_fixture->find(QStringLiteral("recorder_darkMode"))->property("keys").toString(),
                 QStringLiteral("Ctrl+Alt+D"));
    }

    void recordedShortcutFiresThroughTheKeyGrab()
    {
        // Real key grabs are only tried on the xcb platform; on any other platform the test is
        // skipped.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X11 display (runs under Xvfb in the test suite)");
        m_fixture = std::make_unique<SettingsFixture>(
            std::set<SwitchID>{}, [](Preferences &preferences) { return makeDesktopGlobalShortcuts(preferences); });
        // Makes sure the factory gave a desktop backend and not the in-memory one.
        QVERIFY2(!dynamic_cast<InMemoryGlobalShortcuts *>(m_fixture->shortcuts.get()), "no key grabs here");
        // As at launch.
        ShortcutBinder::bindAll(*m_fixture->store, *m_fixture->shortcuts);
        QVERIFY(m_fixture->load(kHarness));

        record(QStringLiteral("darkMode"), Qt::Key_D, Qt::ControlModifier | Qt::AltModifier);
        record(QStringLiteral("mirror"), Qt::Key_M, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(m_fixture->preferences.stringValue(QStringLiteral("switch.darkMode")),
                 std::optional(QStringLiteral("Ctrl+Alt+D")));

        // The press goes through the X server, so it only reaches the switch through the grab
        // bound after recording.
        press(QStringLiteral("ctrl+alt+d"));
        QTRY_COMPARE(m_fixture->fakes.at(SwitchID::darkMode)->requests, QList<bool>{true});

        // Cleared in the page, it stops at once; the other one still works.
        m_fixture->click(SettingsFixture::findAll(m_fixture->find(QStringLiteral("recorder_darkMode")),
                                                  QStringLiteral("clearShortcut"))
                             .first());
        // darkMode is pressed after it was cleared, then mirror; waiting for mirror's request
        // gives the earlier darkMode press time to arrive, and darkMode should still have only its
        // first request.
        press(QStringLiteral("ctrl+alt+d"));
        press(QStringLiteral("ctrl+alt+m"));
        QTRY_COMPARE(m_fixture->fakes.at(SwitchID::mirror)->requests, QList<bool>{true});
        QCOMPARE(m_fixture->fakes.at(SwitchID::darkMode)->requests, QList<bool>{true});
    }
};

VARNELO_TEST_MAIN(TestShortcutSettings)
#include "tst_shortcutsettings.moc"
