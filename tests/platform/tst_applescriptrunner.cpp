/*
 * Tests AppleScriptRunner::run against a fake osascript installed through ToolPaths. Each table
 * row gives the shell body the fake runs. The test then checks the arguments the fake received,
 * the timeout the launch used, and how exit status and stderr become either a trimmed value or a
 * UserError with a message and an optional recovery. A separate test points the tool path at a
 * missing file and expects the launch error to reach the caller as it is. cleanup resets ToolPaths
 * so an installed fake never carries into the next row or test.
 */
#include "platform/ProcessRunner.h"
#include "platform/UserError.h"
#include "platform/mac/AppleScriptRunner.h"
#include "support/FakeExecutable.h"
#include "support/LaunchRecorder.h"
#include "support/TaskOutcome.h"
#include "support/TestMain.h"

using namespace std::chrono_literals;

namespace {

// How long each QTRY waits for a run to finish, in milliseconds, before the test fails instead of
// blocking the suite.
constexpr int hangLimitMs = 20000;
// The recovery sentence expected on both permission-failure rows, kept in one place so the rows
// cannot drift apart.
const QString automationRecovery = QStringLiteral(
    "Open System Settings → Privacy & Security → Automation and allow Varnelo to control System Events and Finder.");

} // namespace

class TestAppleScriptRunner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Drops the path a row installed, so the next row or test starts from the default tool.
    void cleanup() { ToolPaths::reset(); }

    // `script` is the fake osascript; an empty `message` means the run succeeds with `output`.
    void outcomeOfTheScript_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("recovery");

        // Stdout ' \n\tDark\n\n' must come back as 'Dark': whitespace is trimmed from both ends,
        // and text on stderr is ignored when the exit status is 0.
        QTest::newRow("success is trimmed") << "printf ' \\n\\tDark\\n\\n'; echo 'noise' >&2"
                                            << "Dark"
                                            << ""
                                            << "";
        // A failure whose stderr carries the code -1743 becomes the permission message with the
        // System Settings recovery.
        QTest::newRow("-1743") << "echo '36:52: execution error: System Events got an error. (-1743)' >&2; exit 1"
                               << ""
                               << "Dark Mode needs Automation permission." << automationRecovery;
        // The text is matched regardless of case, so 'NOT Authorized' still yields the permission
        // error.
        QTest::newRow("not authorized in any case")
            << "echo 'Error: NOT Authorized to send Apple events to Finder.' >&2; exit 1"
            << ""
            << "Dark Mode needs Automation permission." << automationRecovery;
        // Stderr that is only whitespace trims to nothing, so the generic 'AppleScript failed.' is
        // reported with no recovery.
        QTest::newRow("empty stderr") << "printf ' \\n' >&2; exit 1"
                                      << ""
                                      << "AppleScript failed."
                                      << "";
        // Any other stderr becomes the message itself, with the leading line break and the
        // trailing blanks and line break removed.
        QTest::newRow("other text trimmed, no recovery")
            << "printf '\\n  12:20: syntax error: Expected end of line. (-2741)  \\n' >&2; exit 1"
            << ""
            << "12:20: syntax error: Expected end of line. (-2741)"
            << "";
        // Stdout from a failed run is never used as the message: with stderr empty, the generic
        // text is reported.
        QTest::newRow("failure with output only") << "echo 'partial'; exit 1"
                                                  << ""
                                                  << "AppleScript failed."
                                                  << "";
    }
    void outcomeOfTheScript()
    {
        QFETCH(QString, script);
        QFETCH(QString, output);
        QFETCH(QString, message);
        QFETCH(QString, recovery);
        // The fake first appends each argument it got, as [arg], to the file named by FAKE_LOG,
        // and then runs the row's script. The argument check below therefore sees exactly what
        // osascript received.
        FakeExecutable fake(QStringLiteral("for a in \"$@\"; do printf '[%s]' \"$a\" >> \"$FAKE_LOG\"; done\n") +
                                script,
                            QStringLiteral("osascript"));
        fake.installAs(ToolPaths::Tool::Osascript);
        const QString source = QStringLiteral("tell application \"System Events\"\n"
                                              "  tell appearance preferences to get dark mode\n"
                                              "end tell");

        const LaunchRecorder launches;
        const auto run = startTask(AppleScriptRunner::run(source, QStringLiteral("Dark Mode")));
        QTRY_VERIFY_WITH_TIMEOUT(run->finished, hangLimitMs);
        // A script may wait on an app's dialog: a minute before it counts as hung.
        QCOMPARE(launches.timeoutOf(QStringLiteral("osascript")), std::chrono::milliseconds(60s));
        // The source goes to osascript as one argument after -e.
        QCOMPARE(fake.log(), QStringLiteral("[-e][%1]").arg(source));
        // An empty expected message marks a success row: a value must be present and must equal
        // the trimmed output.
        if (message.isEmpty()) {
            QVERIFY2(run->value, run->errorText().constData());
            QCOMPARE(*run->value, output);
            return;
        }
        const auto error = run->errorAs<UserError>();
        QVERIFY2(error, run->errorText().constData());
        QCOMPARE(error->message(), message);
        // An empty recovery in the table stands for no recovery at all, so it is compared against
        // nullopt rather than an empty string.
        QCOMPARE(error->recovery(), recovery.isEmpty() ? std::nullopt : std::optional<QString>(recovery));
    }

    void launchFailurePassesThroughUnchanged()
    {
        // A path with no file behind it makes the launch itself fail before any script runs.
        ToolPaths::setPath(ToolPaths::Tool::Osascript, QStringLiteral("/nonexistent/osascript"));
        const auto run = startTask(AppleScriptRunner::run(QStringLiteral("return 1"), QStringLiteral("Dark Mode")));
        QTRY_VERIFY_WITH_TIMEOUT(run->finished, hangLimitMs);
        // Not rewrapped: the runner's own error and sentence reach the caller.
        QVERIFY2(run->errorAs<ProcessRunner::LaunchError>(), run->errorText().constData());
        QVERIFY(run->errorText().startsWith("Couldn't start"));
    }
};

VARNELO_TEST_MAIN(TestAppleScriptRunner)
#include "tst_applescriptrunner.moc"
