/*
 * Tests the Do Not Disturb switch built on ShortcutsDoNotDisturbControl, which lists the user's
 * shortcuts with the shortcuts tool, runs the On or Off shortcut, and opens the Shortcuts app when
 * one is missing. FakeShortcutsTools installs scripts for both tools that log every call, so tests
 * can compare the exact call sequence; FakeClock lets them step past the retry gap after a failed
 * listing. The switch reports the state stored in preferences under stateKey, and relaunch builds
 * a new switch over the same preferences and clock.
 */
#include "core/SwitchError.h"
#include "platform/Preferences.h"
#include "platform/ProcessRunner.h"
#include "platform/mac/ShortcutsDoNotDisturbControl.h"
#include "support/FakeClock.h"
#include "support/FakeExecutable.h"
#include "support/TaskOutcome.h"
#include "support/TestMain.h"
#include "switches/DoNotDisturbSwitch.h"

#include <QFile>
#include <QSignalSpy>

#include <cerrno>

using namespace std::chrono_literals;

namespace {

// The shortcut names the switch looks for in the listing and runs.
const QString onShortcut = QStringLiteral("Varnelo DND On");
const QString offShortcut = QStringLiteral("Varnelo DND Off");
const QString stateKey = QStringLiteral("doNotDisturb.lastKnownState");
// One logged `shortcuts list` call; listings() counts occurrences of it in the log.
const QString listRun = QStringLiteral("shortcuts[list]\n");

// The shortcuts tool and the open tool over real pipes. Both log their calls as
// "tool[arg]…" lines to one log. What `shortcuts list` prints comes from the file
// "names"; a file "list-fails" or "run-fails" makes that command print the file's
// text on standard error and exit 1; "vanish-after-list" makes the tool delete
// itself after listing, so the following run cannot start.
class FakeShortcutsTools
{
public:
    FakeShortcutsTools()
        : m_shortcuts(
              script(QStringLiteral("shortcuts"),
                     QStringLiteral("case \"$1\" in\n"
                                    "list)\n"
                                    "  if [ -f \"$DIR/list-fails\" ]; then cat \"$DIR/list-fails\" >&2; exit 1; fi\n"
                                    "  cat \"$DIR/names\" 2>/dev/null\n"
                                    "  if [ -f \"$DIR/vanish-after-list\" ]; then rm -f \"$0\"; fi ;;\n"
                                    "run)\n"
                                    "  if [ -f \"$DIR/run-fails\" ]; then cat \"$DIR/run-fails\" >&2; exit 1; fi ;;\n"
                                    "esac\n")),
              QStringLiteral("shortcuts"))
        , m_open(script(QStringLiteral("open"), {}), QStringLiteral("open"))
    {
        // Installing points ToolPaths at the scripts; cleanup calls ToolPaths::reset to undo it.
        m_shortcuts.installAs(ToolPaths::Tool::Shortcuts);
        m_open.installAs(ToolPaths::Tool::Open);
    }

    void setNames(const QString &listing) { write(QStringLiteral("names"), listing); }
    void setListFails(const QString &stderr) { write(QStringLiteral("list-fails"), stderr); }
    // Removing list-fails lets the next list call print the names again.
    void setListWorks() { QFile::remove(m_dir.filePath(QStringLiteral("list-fails"))); }
    void setRunFails(const QString &stderr) { write(QStringLiteral("run-fails"), stderr); }
    void setVanishAfterList() { write(QStringLiteral("vanish-after-list"), {}); }

    [[nodiscard]] QString runs() const
    {
        QFile file(m_dir.filePath(QStringLiteral("runs.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // Counts only list calls; run and open calls in the log are ignored.
    [[nodiscard]] int listings() const { return runs().count(listRun); }
    void clearRuns() { QFile::remove(m_dir.filePath(QStringLiteral("runs.log"))); }

private:
    QString script(const QString &tool, const QString &body) const
    {
        // Each script first logs its tool name and then each argument in brackets, followed by a
        // newline; for example, `shortcuts run X` logs shortcuts[run][X].
        return QStringLiteral("DIR='%1'\nprintf '%2' >> \"$DIR/runs.log\"\n"
                              "for a in \"$@\"; do printf '[%s]' \"$a\" >> \"$DIR/runs.log\"; done\n"
                              "echo >> \"$DIR/runs.log\"\n")
                   .arg(m_dir.path(), tool) +
               body;
    }
    void write(const QString &name, const QString &text)
    {
        QFile file(m_dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }

    QTemporaryDir m_dir;
    FakeExecutable m_shortcuts;
    FakeExecutable m_open;
};

const QString bothShortcuts = QStringLiteral("Varnelo DND On\nVarnelo DND Off\n");
const QString openedShortcutsApp = QStringLiteral("open[/System/Applications/Shortcuts.app]\n");

} // namespace

class TestDoNotDisturb : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FakeShortcutsTools> m_tools;
    std::unique_ptr<FakeClock> m_clock;
    std::unique_ptr<Preferences> m_defaults;
    std::unique_ptr<DoNotDisturbSwitch> m_switch;

    // A fresh switch, as at launch.
    void relaunch()
    {
        m_switch =
            std::make_unique<DoNotDisturbSwitch>(std::make_unique<ShortcutsDoNotDisturbControl>(*m_clock), *m_defaults);
    }
    // Takes the optional's value unchecked, so callers use it only where the read is expected to
    // succeed.
    bool readIsOn() { return *finishTask(m_switch->readIsOn())->value; }

private Q_SLOTS:
    void init()
    {
        m_tools = std::make_unique<FakeShortcutsTools>();
        m_clock = std::make_unique<FakeClock>();
        m_defaults = std::make_unique<Preferences>();
        relaunch();
    }

    void cleanup()
    {
        m_switch.reset();
        m_defaults.reset();
        m_clock.reset();
        m_tools.reset();
        // ToolPaths is shared state, so paths set by installAs or setPath are reset after each
        // test.
        ToolPaths::reset();
    }

    void answersOfTheSwitchModel()
    {
        QCOMPARE(m_switch->id(), SwitchID::doNotDisturb);
        QCOMPARE(m_switch->kind(), SwitchKind::toggle);
        QVERIFY(m_switch->isAvailable());
        QCOMPARE(m_switch->subtitle(), std::nullopt);
        ToolPaths::setPath(ToolPaths::Tool::Shortcuts, QStringLiteral("/nonexistent/shortcuts"));
        // Pointing the tool at a path that does not exist makes the switch unavailable.
        QVERIFY(!m_switch->isAvailable());
    }

    void parsesTheShortcutList_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QStringList>("names");
        // Each line is trimmed at both ends, blank lines are dropped, inner spacing is kept, and
        // the result is compared as a set.
        QTest::newRow("plain") << "Varnelo DND On\nVarnelo DND Off\n" << QStringList{onShortcut, offShortcut};
        QTest::newRow("trailing spaces and tabs") << "Varnelo DND On   \n\tVarnelo DND Off\t \n"
                                                  << QStringList{onShortcut, offShortcut};
        QTest::newRow("blank and white lines") << "\n  \nVarnelo DND On\n\t\n\n" << QStringList{onShortcut};
        QTest::newRow("carriage returns") << "Varnelo DND On\r\nMorning\r\n" << QStringList{onShortcut, "Morning"};
        QTest::newRow("no final newline") << "Morning" << QStringList{"Morning"};
        QTest::newRow("inner spaces kept") << "Varnelo  DND On\n" << QStringList{"Varnelo  DND On"};
        QTest::newRow("empty") << "" << QStringList{};
    }
    void parsesTheShortcutList()
    {
        QFETCH(QString, output);
        QFETCH(QStringList, names);
        QCOMPARE(ShortcutsDoNotDisturbControl::parseShortcutList(output), QSet<QString>(names.begin(), names.end()));
    }

    void showsTheStoredStateNotTheSystems()
    {
        m_tools->setNames(bothShortcuts);
        // With empty preferences the read gives false, and after storing true it gives true, while
        // the log shows only one list call across both reads.
        QCOMPARE(readIsOn(), false);
        m_defaults->setBool(stateKey, true);
        QCOMPARE(readIsOn(), true);
        QCOMPARE(m_tools->listings(), 1);
        QCOMPARE(m_switch->subtitle(), std::nullopt);
    }

    void turningOnAndOffRunsTheShortcutsAndStoresTheState()
    {
        m_tools->setNames(QStringLiteral("Varnelo DND On  \nVarnelo DND Off\n"));
        // Trailing spaces after the On name in the listing still count as the On shortcut.
        QVERIFY2(finishTask(m_switch->setOn(true))->value, "turning on failed");
        QCOMPARE(m_defaults->boolValue(stateKey), true);
        QCOMPARE(readIsOn(), true);
        QVERIFY2(finishTask(m_switch->setOn(false))->value, "turning off failed");
        QCOMPARE(m_defaults->boolValue(stateKey), false);
        // One listing serves every later tap.
        QCOMPARE(m_tools->runs(), listRun + "shortcuts[run][Varnelo DND On]\nshortcuts[run][Varnelo DND Off]\n");

        // A new switch over the same preferences reads the stored state back.
        relaunch();
        m_defaults->setBool(stateKey, true);
        QCOMPARE(readIsOn(), true);
    }

    void onlyTheOnShortcutExists()
    {
        m_tools->setNames(QStringLiteral("Varnelo DND On\nMorning\n"));
        QSignalSpy subtitleChanges(m_switch.get(), &SwitchToggle::subtitleChanged);
        QCOMPARE(readIsOn(), false);
        // Only On exists, so the subtitle asks for set-up; subtitleChanged fires once and not
        // again when the same subtitle is set later.
        QCOMPARE(m_switch->subtitle(), QStringLiteral("Click to set up"));
        QCOMPARE(subtitleChanges.count(), 1);

        QVERIFY2(finishTask(m_switch->setOn(true))->value, "turning on failed");
        QCOMPARE(m_defaults->boolValue(stateKey), true);

        m_tools->clearRuns();
        const auto off = finishTask(m_switch->setOn(false));
        // Turning off without an Off shortcut fails with SilentStop and leaves the stored state
        // true.
        QVERIFY2(off->errorAs<SilentStop>(), off->errorText().constData());
        QCOMPARE(m_defaults->boolValue(stateKey), true);
        // The list is asked once more before the user is sent to the Shortcuts app.
        QCOMPARE(m_tools->runs(), listRun + openedShortcutsApp);
        QCOMPARE(m_switch->subtitle(), QStringLiteral("Click to set up"));
        QCOMPARE(subtitleChanges.count(), 1);
    }

    // The user was sent to the Shortcuts app and created the missing shortcut: the
    // next tap sees it, instead of sending the user there again until a relaunch.
    void aShortcutCreatedAfterTheListingIsSeenOnTheNextTap()
    {
        m_tools->setNames(QStringLiteral("Varnelo DND On\n"));
        QCOMPARE(readIsOn(), false);
        QCOMPARE(m_switch->subtitle(), QStringLiteral("Click to set up"));
        QSignalSpy subtitleChanges(m_switch.get(), &SwitchToggle::subtitleChanged);

        m_tools->setNames(bothShortcuts);
        m_defaults->setBool(stateKey, true);
        m_tools->clearRuns();
        const auto off = finishTask(m_switch->setOn(false));
        QVERIFY2(off->value, off->errorText().constData());
        QCOMPARE(m_tools->runs(), listRun + "shortcuts[run][Varnelo DND Off]\n");
        QCOMPARE(m_defaults->boolValue(stateKey), false);
        QCOMPARE(m_switch->subtitle(), std::nullopt);
        QCOMPARE(subtitleChanges.count(), 1);
    }

    // A read lists at most once per 300 s after a failed listing; a tap lists at once.
    void listingFailingAtLaunchIsRetriedAfterTheGap()
    {
        m_defaults->setBool(stateKey, true);
        m_tools->setListFails(QStringLiteral("The operation couldn't be completed."));
        QCOMPARE(readIsOn(), true);
        QCOMPARE(m_tools->listings(), 1);

        m_tools->setListWorks();
        m_tools->setNames(QStringLiteral("Varnelo DND On\n"));
        // 299 s after the failed listing, a read does not list again; at 300 s it does, finds only
        // On and shows the set-up subtitle.
        m_clock->advance(299s);
        QCOMPARE(readIsOn(), true);
        QCOMPARE(m_tools->listings(), 1);
        QCOMPARE(m_switch->subtitle(), std::nullopt);

        m_clock->advance(1s);
        QCOMPARE(readIsOn(), true);
        QCOMPARE(m_tools->listings(), 2);
        QCOMPARE(m_switch->subtitle(), QStringLiteral("Click to set up"));
    }

    void aTapListsAtOnceAfterAFailedRead()
    {
        m_tools->setListFails(QStringLiteral("busy"));
        readIsOn();
        m_tools->setListWorks();
        m_tools->setNames(bothShortcuts);
        QVERIFY2(finishTask(m_switch->setOn(true))->value, "turning on failed");
        // The tap lists even though the failed read's gap has not passed: two listings in all.
        QCOMPARE(m_tools->listings(), 2);
    }

    void listingFailuresOnATapAreShown_data()
    {
        QTest::addColumn<QString>("stderr");
        QTest::addColumn<QString>("message");
        // Standard error is trimmed and appended after a colon; when nothing is left after
        // trimming, the message ends with a full stop instead.
        QTest::newRow("with a reason") << "\n  The operation couldn't be completed.  \n"
                                       << "Couldn't list shortcuts: The operation couldn't be completed.";
        QTest::newRow("without a reason") << " \n"
                                          << "Couldn't list shortcuts.";
    }
    void listingFailuresOnATapAreShown()
    {
        QFETCH(QString, stderr);
        m_tools->setListFails(stderr);
        const auto tap = finishTask(m_switch->setOn(true));
        const auto error = tap->errorAs<UserError>();
        QVERIFY2(error, tap->errorText().constData());
        QTEST(error->message(), "message");
        QCOMPARE(error->recovery(), std::nullopt);
        // A failed tap stores no state.
        QCOMPARE(m_defaults->contains(stateKey), false);

        // A failed tap doesn't hold back the next read's listing.
        m_tools->setListWorks();
        readIsOn();
        // Two listings: the tap's and the read's.
        QCOMPARE(m_tools->listings(), 2);
    }

    void aToolThatCannotStartIsShownOnATap()
    {
        const QString missing = QStringLiteral("/nonexistent/shortcuts");
        ToolPaths::setPath(ToolPaths::Tool::Shortcuts, missing);
        const auto tap = finishTask(m_switch->setOn(true));
        const auto error = tap->errorAs<UserError>();
        QVERIFY2(error, tap->errorText().constData());
        // The message prefixes the launch error that ProcessRunner gives for the missing path with
        // ENOENT.
        QCOMPARE(error->message(), QStringLiteral("Couldn't run the shortcuts command-line tool: ") +
                                       ProcessRunner::LaunchError(missing, ENOENT).message());
    }

    void aFailedRunIsShownAndForgetsTheList_data()
    {
        QTest::addColumn<QString>("stderr");
        QTest::addColumn<QString>("message");
        QTest::newRow("with a reason") << "Focus failed\n"
                                       << "The shortcut \"Varnelo DND On\" failed: Focus failed";
        QTest::newRow("without a reason") << ""
                                          << "The shortcut \"Varnelo DND On\" failed.";
    }
    void aFailedRunIsShownAndForgetsTheList()
    {
        QFETCH(QString, stderr);
        m_tools->setNames(bothShortcuts);
        m_tools->setRunFails(stderr);
        const auto tap = finishTask(m_switch->setOn(true));
        const auto error = tap->errorAs<UserError>();
        QVERIFY2(error, tap->errorText().constData());
        QTEST(error->message(), "message");
        QCOMPARE(error->recovery(), QStringLiteral("Check that the shortcut still exists in the Shortcuts app and "
                                                   "contains a single 'Set Focus' action."));
        // A failed run stores nothing, and the next read lists again, so the earlier listing was
        // dropped.
        QCOMPARE(m_defaults->contains(stateKey), false);

        // The next read lists again.
        readIsOn();
        QCOMPARE(m_tools->listings(), 2);
    }

    void aRunThatCannotStartIsShownAndForgetsTheList()
    {
        m_tools->setNames(bothShortcuts);
        // The script deletes itself after listing, so the listing succeeds but the run that
        // follows cannot start, which gives ENOENT for the installed path.
        m_tools->setVanishAfterList();
        const QString path = ToolPaths::path(ToolPaths::Tool::Shortcuts);
        const auto tap = finishTask(m_switch->setOn(true));
        const auto error = tap->errorAs<UserError>();
        QVERIFY2(error, tap->errorText().constData());
        QCOMPARE(error->message(), QStringLiteral("Couldn't run the shortcut \"Varnelo DND On\": ") +
                                       ProcessRunner::LaunchError(path, ENOENT).message());
        QCOMPARE(error->recovery(), std::nullopt);
        QCOMPARE(m_defaults->contains(stateKey), false);
        // The failed start leaves the subtitle unset.
        QCOMPARE(m_switch->subtitle(), std::nullopt);
    }
};

VARNELO_TEST_MAIN(TestDoNotDisturb)
#include "tst_donotdisturb.moc"
