/*
 * Tests the macOS switches for hiding desktop icons, dark mode and Stage Manager. Reads go through
 * whatever PreferenceDomains has installed, here a fake holding chosen values. Writes run the
 * defaults, killall and osascript tools, which installFakes replaces with shell scripts that
 * append each call to one shared log. Tests then compare that log with the exact expected command
 * lines, or check the error a failing tool produces. init removes the log and installs fakes with
 * no extra behaviour; cleanup restores the tool paths and removes the installed preference
 * domains.
 */
#include "core/SwitchError.h"
#include "platform/PlatformSwitchControls.h"
#include "platform/PreferenceDomains.h"
#include "platform/ProcessRunner.h"
#include "platform/mac/AppleScriptDarkModeSetting.h"
#include "platform/mac/DefaultsBoolSetting.h"
#include "support/FakeExecutable.h"
#include "support/FakePreferenceDomains.h"
#include "support/TaskOutcome.h"
#include "support/TestMain.h"
#include "switches/DesktopSettingSwitch.h"

#include <QHash>

namespace {

// Upper bound in milliseconds for the retrying waits on a task, which may run an external process.
constexpr int hangLimitMs = 20000;

// Logs every call as "tool[arg][arg]…" on a line of the shared log, then runs `script`.
QString loggingScript(const QString &tool, const QString &script = {})
{
    // For the tool killall called with Finder, the logged line is killall[Finder]: the name, each
    // argument in brackets, then a newline. The caller's script runs after the logging, so its
    // exit code and output become the tool's.
    return QStringLiteral("printf '%1' >> \"$LOG\"\nfor a in \"$@\"; do printf '[%s]' \"$a\" >> \"$LOG\"; done\n"
                          "echo >> \"$LOG\"\n")
               .arg(tool) +
           script;
}

// Builds each switch the way it is made on macOS. An id outside the three preference-backed ones
// stops the test run through qFatal.
std::unique_ptr<SwitchToggle> makeMacSwitch(SwitchID id)
{
    switch (id) {
    case SwitchID::hideDesktopIcons:
        // Hiding desktop icons goes through Finder's CreateDesktop preference, which the write
        // tests show is written inverted.
        return std::make_unique<DesktopSettingSwitch>(SwitchID::hideDesktopIcons,
                                                      DefaultsBoolSetting::hideDesktopIcons());
    case SwitchID::darkMode:
        return std::make_unique<DesktopSettingSwitch>(SwitchID::darkMode,
                                                      std::make_unique<AppleScriptDarkModeSetting>());
    case SwitchID::stageManager:
        return std::make_unique<DesktopSettingSwitch>(SwitchID::stageManager, DefaultsBoolSetting::stageManager());
    default:
        qFatal("not a preference-backed switch");
    }
    return nullptr;
}

} // namespace

class TestPreferenceSwitches : public QObject
{
    Q_OBJECT

private:
    // One log shared by the fakes of defaults, killall and osascript, so the order of
    // the runs is visible.
    QTemporaryDir m_logDir;
    // Each is a script built by installFakes and registered for its tool; calling installFakes
    // again registers new scripts.
    std::unique_ptr<FakeExecutable> m_defaults;
    std::unique_ptr<FakeExecutable> m_killall;
    std::unique_ptr<FakeExecutable> m_osascript;

    // The log sits inside the temporary folder, so each test run has its own.
    [[nodiscard]] QString logPath() const { return m_logDir.filePath(QStringLiteral("runs.log")); }
    [[nodiscard]] QString runs() const
    {
        QFile file(logPath());
        // An absent log reads as empty, meaning no tool was run.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    void installFakes(const QString &defaultsScript, const QString &killallScript, const QString &osascriptScript)
    {
        // Every fake appends to the same file, so the log keeps the order of calls across tools.
        const QString prefix = QStringLiteral("LOG='%1'\n").arg(logPath());
        m_defaults =
            std::make_unique<FakeExecutable>(prefix + loggingScript(QStringLiteral("defaults"), defaultsScript));
        m_killall = std::make_unique<FakeExecutable>(prefix + loggingScript(QStringLiteral("killall"), killallScript));
        m_osascript =
            std::make_unique<FakeExecutable>(prefix + loggingScript(QStringLiteral("osascript"), osascriptScript));
        m_defaults->installAs(ToolPaths::Tool::Defaults);
        m_killall->installAs(ToolPaths::Tool::Killall);
        m_osascript->installAs(ToolPaths::Tool::Osascript);
    }

private Q_SLOTS:
    void init()
    {
        // Starts each test with no log.
        QFile::remove(logPath());
        installFakes({}, {}, {});
    }

    void cleanup()
    {
        m_defaults.reset();
        m_killall.reset();
        m_osascript.reset();
        // Tool paths and preference domains are process-wide settings, so they are reset for the
        // next test.
        ToolPaths::reset();
        PreferenceDomains::install(nullptr);
    }

    void answersOfTheSwitchModel_data()
    {
        QTest::addColumn<SwitchID>("id");
        QTest::newRow("hide desktop icons") << SwitchID::hideDesktopIcons;
        QTest::newRow("dark mode") << SwitchID::darkMode;
        QTest::newRow("stage manager") << SwitchID::stageManager;
    }
    void answersOfTheSwitchModel()
    {
        QFETCH(SwitchID, id);
        const auto toggle = makeMacSwitch(id);
        QCOMPARE(toggle->id(), id);
        QCOMPARE(toggle->kind(), SwitchKind::toggle);
        QVERIFY(toggle->isAvailable());
        // These switches have no subtitle.
        QCOMPARE(toggle->subtitle(), std::nullopt);
    }

    // Every read asks the preference afresh; anything but the exact "on" value reads off.
    void readsTheLivePreference_data()
    {
        QTest::addColumn<SwitchID>("id");
        QTest::addColumn<QString>("domainAndKey");
        QTest::addColumn<std::optional<QVariant>>("stored");
        QTest::addColumn<bool>("expected");
        // domainAndKey is the key under which the fake domains hold the row's value.
        const QString finder = QStringLiteral("com.apple.finder/CreateDesktop");
        const QString style = QStringLiteral("kCFPreferencesAnyApplication/AppleInterfaceStyle");
        const QString stage = QStringLiteral("com.apple.WindowManager/GloballyEnabled");
        const auto value = [](const QVariant &v) { return std::optional<QVariant>(v); };

        // Hiding icons means CreateDesktop is false, so false, "no" and 0 read on. True, an
        // unreadable string and an absent value read off.
        QTest::newRow("icons: absent") << SwitchID::hideDesktopIcons << finder << std::optional<QVariant>() << false;
        QTest::newRow("icons: false") << SwitchID::hideDesktopIcons << finder << value(false) << true;
        QTest::newRow("icons: string no")
            << SwitchID::hideDesktopIcons << finder << value(QStringLiteral("no")) << true;
        QTest::newRow("icons: number 0") << SwitchID::hideDesktopIcons << finder << value(0) << true;
        QTest::newRow("icons: true") << SwitchID::hideDesktopIcons << finder << value(true) << false;
        QTest::newRow("icons: unreadable")
            << SwitchID::hideDesktopIcons << finder << value(QStringLiteral("maybe")) << false;
        QTest::newRow("dark: absent") << SwitchID::darkMode << style << std::optional<QVariant>() << false;
        // Dark mode reads on only for the exact string Dark; a change of case or added padding
        // reads off.
        QTest::newRow("dark: Dark") << SwitchID::darkMode << style << value(QStringLiteral("Dark")) << true;
        QTest::newRow("dark: lower case") << SwitchID::darkMode << style << value(QStringLiteral("dark")) << false;
        QTest::newRow("dark: padded") << SwitchID::darkMode << style << value(QStringLiteral("Dark ")) << false;
        QTest::newRow("dark: Light") << SwitchID::darkMode << style << value(QStringLiteral("Light")) << false;
        QTest::newRow("stage: absent") << SwitchID::stageManager << stage << std::optional<QVariant>() << false;
        // Stage Manager reads on for true or "YES". The string "on" is not accepted as a boolean
        // here.
        QTest::newRow("stage: true") << SwitchID::stageManager << stage << value(true) << true;
        QTest::newRow("stage: string YES") << SwitchID::stageManager << stage << value(QStringLiteral("YES")) << true;
        QTest::newRow("stage: false") << SwitchID::stageManager << stage << value(false) << false;
        QTest::newRow("stage: unreadable") << SwitchID::stageManager << stage << value(QStringLiteral("on")) << false;
    }
    void readsTheLivePreference()
    {
        QFETCH(SwitchID, id);
        QFETCH(QString, domainAndKey);
        QFETCH(std::optional<QVariant>, stored);
        QFETCH(bool, expected);
        QHash<QString, QVariant> values;
        // An empty optional leaves the key absent.
        if (stored)
            values.insert(domainAndKey, *stored);
        // The switch reads through whatever is installed at read time, as the reread below shows.
        PreferenceDomains::install(std::make_shared<FakePreferenceDomains>(values));

        const auto toggle = makeMacSwitch(id);
        const auto read = startTask(toggle->readIsOn());
        QTRY_VERIFY_WITH_TIMEOUT(read->finished, hangLimitMs);
        QCOMPARE(read->value, expected);

        // The next read sees a value changed in between: nothing is cached.
        PreferenceDomains::install(std::make_shared<FakePreferenceDomains>(QHash<QString, QVariant>()));
        const auto reread = startTask(toggle->readIsOn());
        QTRY_VERIFY_WITH_TIMEOUT(reread->finished, hangLimitMs);
        // Empty domains read off for all three switches.
        QCOMPARE(reread->value, false);
    }

    // The exact command lines and their order: Finder is restarted after both
    // directions, nothing else restarts anything.
    void writesWithTheExactCommands_data()
    {
        QTest::addColumn<SwitchID>("id");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("expectedRuns");
        const QString script = QStringLiteral(
            "[-e][tell application \"System Events\" to tell appearance preferences to set dark mode to %1]");
        // Turning hiding on writes CreateDesktop false and restarts Finder. Turning it off writes
        // true and restarts Finder too.
        QTest::newRow("icons on") << SwitchID::hideDesktopIcons << true
                                  << "defaults[write][com.apple.finder][CreateDesktop][-bool][false]\n"
                                     "killall[Finder]\n";
        QTest::newRow("icons off") << SwitchID::hideDesktopIcons << false
                                   << "defaults[write][com.apple.finder][CreateDesktop][-bool][true]\n"
                                      "killall[Finder]\n";
        // Stage Manager writes the value as given and restarts nothing.
        QTest::newRow("stage on") << SwitchID::stageManager << true
                                  << "defaults[write][com.apple.WindowManager][GloballyEnabled][-bool][true]\n";
        QTest::newRow("stage off") << SwitchID::stageManager << false
                                   << "defaults[write][com.apple.WindowManager][GloballyEnabled][-bool][false]\n";
        // Dark mode runs a single osascript -e with the setting inside the script text.
        QTest::newRow("dark on") << SwitchID::darkMode << true
                                 << QStringLiteral("osascript") + script.arg(QStringLiteral("true")) + u'\n';
        QTest::newRow("dark off") << SwitchID::darkMode << false
                                  << QStringLiteral("osascript") + script.arg(QStringLiteral("false")) + u'\n';
    }
    void writesWithTheExactCommands()
    {
        QFETCH(SwitchID, id);
        QFETCH(bool, on);
        // osascript prints something here, to show that output from a successful run does not fail
        // the write.
        installFakes({}, {}, QStringLiteral("echo 'output that is ignored'"));
        const auto toggle = makeMacSwitch(id);
        const auto write = startTask(toggle->setOn(on));
        QTRY_VERIFY_WITH_TIMEOUT(write->finished, hangLimitMs);
        QVERIFY2(write->value, write->errorText().constData());
        QTEST(runs(), "expectedRuns");
    }

    void failedWriteReachesTheCallerAndRestartsNothing()
    {
        // defaults exits 1 with a message on stderr.
        installFakes(QStringLiteral("echo 'Could not write domain com.apple.finder' >&2; exit 1"), {}, {});
        DesktopSettingSwitch toggle(SwitchID::hideDesktopIcons, DefaultsBoolSetting::hideDesktopIcons());
        const auto write = startTask(toggle.setOn(true));
        QTRY_VERIFY_WITH_TIMEOUT(write->finished, hangLimitMs);
        const auto error = write->errorAs<UserError>();
        QVERIFY2(error, write->errorText().constData());
        // The message names the domain and key, then adds the tool's stderr without its trailing
        // newline.
        QCOMPARE(
            error->message(),
            QStringLiteral("Couldn't write com.apple.finder CreateDesktop: Could not write domain com.apple.finder"));
        // Only the defaults call is logged: a failed write skips the Finder restart.
        QCOMPARE(runs(), QStringLiteral("defaults[write][com.apple.finder][CreateDesktop][-bool][false]\n"));
    }

    void missingDefaultsToolIsPassedOn()
    {
        // A path with no file behind it makes the launch itself fail.
        ToolPaths::setPath(ToolPaths::Tool::Defaults, QStringLiteral("/nonexistent/defaults"));
        DesktopSettingSwitch toggle(SwitchID::stageManager, DefaultsBoolSetting::stageManager());
        const auto write = startTask(toggle.setOn(true));
        QTRY_VERIFY_WITH_TIMEOUT(write->finished, hangLimitMs);
        // The launch error reaches the caller unchanged, not turned into a UserError.
        QVERIFY2(write->errorAs<ProcessRunner::LaunchError>(), write->errorText().constData());
    }

    void failedFinderRestartIsIgnored()
    {
        // killall fails the way it does when Finder is not running.
        installFakes({}, QStringLiteral("echo 'No matching processes were found' >&2; exit 1"), {});
        DesktopSettingSwitch toggle(SwitchID::hideDesktopIcons, DefaultsBoolSetting::hideDesktopIcons());
        const auto write = startTask(toggle.setOn(true));
        QTRY_VERIFY_WITH_TIMEOUT(write->finished, hangLimitMs);
        // The write still succeeds. The restart ran, as its log line shows, and its failure is
        // dropped.
        QVERIFY2(write->value, write->errorText().constData());
        QVERIFY(runs().endsWith(QStringLiteral("killall[Finder]\n")));
    }

    void darkModeScriptErrorsArePassedOnUnchanged_data()
    {
        QTest::addColumn<QString>("stderr");
        QTest::addColumn<QString>("message");
        QTest::addColumn<std::optional<QString>>("recovery");
        // The first row's stderr is recognised and replaced by a fixed message with a recovery
        // hint. Any other stderr becomes the message unchanged, with no recovery.
        QTest::newRow("automation refused")
            << "execution error: Not authorized to send Apple events to System Events. (-1743)"
            << "Dark Mode needs Automation permission."
            << std::optional<QString>(QStringLiteral("Open System Settings → Privacy & Security → Automation and "
                                                     "allow Varnelo to control System Events and Finder."));
        QTest::newRow("other failure") << "System Events got an error: Connection is invalid. (-609)"
                                       << "System Events got an error: Connection is invalid. (-609)"
                                       << std::optional<QString>();
    }
    void darkModeScriptErrorsArePassedOnUnchanged()
    {
        QFETCH(QString, stderr);
        // The row's text is placed inside single quotes in the fake's echo, so it must not contain
        // one.
        installFakes({}, {}, QStringLiteral("echo '%1' >&2; exit 1").arg(stderr));
        DesktopSettingSwitch toggle(SwitchID::darkMode, std::make_unique<AppleScriptDarkModeSetting>());
        const auto write = startTask(toggle.setOn(true));
        QTRY_VERIFY_WITH_TIMEOUT(write->finished, hangLimitMs);
        const auto error = write->errorAs<UserError>();
        QVERIFY2(error, write->errorText().constData());
        QTEST(error->message(), "message");
        QTEST(error->recovery(), "recovery");
    }

#if !defined(Q_OS_MACOS)
    // No desktop-icon hiding or Stage Manager here: the switches are left out, and a
    // change asked anyway fails instead of pretending.
    void settingsWithoutAFacilityAreUnavailable_data()
    {
        QTest::addColumn<SwitchID>("id");
        QTest::newRow("hide desktop icons") << SwitchID::hideDesktopIcons;
        QTest::newRow("stage manager") << SwitchID::stageManager;
    }
    void settingsWithoutAFacilityAreUnavailable()
    {
        QFETCH(SwitchID, id);
        std::unique_ptr<SwitchToggle> toggle;
        // PlatformSwitchControls supplies the control for the platform the test is built for.
        if (id == SwitchID::hideDesktopIcons)
            toggle = std::make_unique<DesktopSettingSwitch>(SwitchID::hideDesktopIcons,
                                                            PlatformSwitchControls::makeHideDesktopIcons());
        else
            toggle = std::make_unique<DesktopSettingSwitch>(SwitchID::stageManager,
                                                            PlatformSwitchControls::makeStageManager());
        QVERIFY(!toggle->isAvailable());
        const auto read = startTask(toggle->readIsOn());
        QTRY_VERIFY_WITH_TIMEOUT(read->finished, hangLimitMs);
        // Reading an unavailable setting gives off rather than an error.
        QCOMPARE(read->value, false);
        const auto write = startTask(toggle->setOn(true));
        QTRY_VERIFY_WITH_TIMEOUT(write->finished, hangLimitMs);
        const auto error = write->errorAs<UserError>();
        QVERIFY2(error, write->errorText().constData());
        // The message starts with the switch's title.
        QCOMPARE(error->message(), SwitchIDs::title(id) + QStringLiteral(" isn't available on this computer."));
        // No tool is run for the refused change.
        QCOMPARE(runs(), QString());
    }
#endif
};

VARNELO_TEST_MAIN(TestPreferenceSwitches)
#include "tst_preferenceswitches.moc"
